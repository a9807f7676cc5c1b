// The key derivation function of ICAO Doc 9303-11 (9.7.1): a digest of the
// shared secret (or password), an optional nonce and a 32-bit counter
// (1: encryption, 2: MAC, 3: password), cut to the cipher's key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvane {

class SMKeyGenerator {
public:
    // SHA-1 for "DESede", "AES-128" and "AES" with 128 bits; SHA-256 for
    // "AES-192", "AES-256" and "AES" with 192 or 256 bits. "DESede" (112 or
    // 128) gives 24 bytes K1 || K2 || K1 without parity adjustment; an AES
    // cipher gives the first 16, 24 or 32 digest bytes. Any other cipher or
    // length gives an empty key.
    static std::vector<uint8_t> deriveKey(std::span<const uint8_t> keySeed, const std::string& cipherName,
                                          int32_t keyLen, int32_t mode);
    // The same with a nonce between the seed and the counter; paceKeyRef
    // does not enter the computation.
    static std::vector<uint8_t> deriveKey(std::span<const uint8_t> keySeed, const std::string& cipherName,
                                          int32_t keyLen, std::span<const uint8_t> nonce, int32_t mode,
                                          int32_t paceKeyRef);
};

}  // namespace sorvane
