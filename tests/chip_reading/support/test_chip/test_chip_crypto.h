// Cryptography of the test chip: 3DES (two-key, CBC, zero IV), the retail MAC
// (ISO/IEC 9797-1 MAC algorithm 3 with padding method 2), AES and AES-CMAC,
// SHA-1 and SHA-256 and the document basic access key derivation. Written on OpenSSL 3 on its own, so
// that the chip checks the reading library instead of agreeing with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testchip {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

namespace crypto {

Bytes sha1(ByteView data);
// Two-key 3DES in CBC mode with an all-zero IV, no padding; key is 16 bytes
// (K1 || K2) and the data a multiple of 8 bytes.
Bytes des3Encrypt(ByteView key, ByteView data);
Bytes des3Decrypt(ByteView key, ByteView data);
// ISO/IEC 9797-1 padding method 2 to a multiple of blockSize (always adds).
Bytes pad(ByteView data, std::size_t blockSize);
// Removes padding method 2; false when there is no 80 byte before the zeros.
bool unpad(Bytes& data);
// Retail MAC over data (padded here) with K1 = key[0..8), K2 = key[8..16).
Bytes retailMac(ByteView key, ByteView data);
// 16-byte 3DES key from a 16-byte seed and counter (1 = encryption,
// 2 = MAC): SHA-1(seed || 00 00 00 c), first 16 bytes with odd parity.
Bytes deriveDesKey(ByteView seed, uint32_t counter);
Bytes sha256(ByteView data);
// AES (128/192/256 by key length) in CBC mode with the given 16-byte IV, no
// padding; data a multiple of 16 bytes.
Bytes aesCbc(ByteView key, ByteView iv, ByteView data, bool encrypt);
// One AES block in ECB mode (encryption).
Bytes aesEcb(ByteView key, ByteView block);
// AES-CMAC (NIST SP 800-38B), all 16 bytes.
Bytes aesCmac(ByteView key, ByteView data);
// Adds one to a big-endian counter in place.
void increment(std::span<uint8_t> counter);
Bytes randomBytes(std::size_t n);
// Constant-time equality of two byte strings of the same length.
bool equalMacs(ByteView a, ByteView b);

}  // namespace crypto
}  // namespace testchip
