// The block-cipher primitives of access control and secure messaging over
// OpenSSL 3, padding off: two-key 3DES and AES in CBC mode, single DES and
// AES blocks. Single DES is not in OpenSSL 3's default provider; it is run
// as three-key DES-EDE with K || K || K, which is the same function.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane {

using TCipherBytes = std::vector<uint8_t>;

class ECipherError : public std::runtime_error {
public:
    explicit ECipherError(const std::string& msg) : std::runtime_error(msg) {}
};

// Two-key 3DES (K1 = key 0-7, K2 = key 8-15), CBC, zero IV; data a multiple
// of 8 bytes. The key must hold at least 16 bytes; only 16 are used.
TCipherBytes des3Cbc(std::span<const uint8_t> key, std::span<const uint8_t> data, bool encrypt);
// 3DES in CBC mode with the given 8-byte IV: a 16-byte key is two-key, a
// 24-byte key three-key; data a multiple of 8 bytes.
TCipherBytes tdesCbc(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> data,
                     bool encrypt);
// One 8-byte block under single DES with an 8-byte key.
TCipherBytes desBlock(std::span<const uint8_t> key8, std::span<const uint8_t> block, bool encrypt);
// AES-128/192/256 by key length; CBC with the given 16-byte IV, data a
// multiple of 16 bytes.
TCipherBytes aesCbc(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> data,
                    bool encrypt);
// One 16-byte block, AES-ECB encryption.
TCipherBytes aesBlock(std::span<const uint8_t> key, std::span<const uint8_t> block);

}  // namespace sorvane
