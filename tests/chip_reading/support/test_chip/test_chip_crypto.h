// Cryptography of the test chip: 3DES (two-key, CBC, zero IV), the retail MAC
// (ISO/IEC 9797-1 MAC algorithm 3 with padding method 2), any OpenSSL block
// cipher by name in CBC mode, one block of it, and CMAC over it, hashes by
// name and the document basic access key derivation. Which cipher a session
// uses is test_chip_suites' choice. Written on OpenSSL 3 on its own, so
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
// The named hash (OpenSSL's name: "SHA1", "SHA256") of data.
Bytes digest(const char* name, ByteView data);
// The named cipher (OpenSSL's name of its CBC form: "AES-128-CBC",
// "DES-EDE-CBC") with the given IV, no padding; the key of the cipher's
// length and the data whole blocks.
Bytes cbc(const char* cipher, ByteView key, ByteView iv, ByteView data, bool encrypt);
// One block encrypted under the named cipher's ECB form ("AES-128-ECB").
Bytes encryptBlock(const char* cipher, ByteView key, ByteView block);
// CMAC (NIST SP 800-38B) over the named CBC cipher, the whole tag.
Bytes cmac(const char* cbcCipher, ByteView key, ByteView data);
// Adds one to a big-endian counter in place.
void increment(std::span<uint8_t> counter);
Bytes randomBytes(std::size_t n);
// Constant-time equality of two byte strings of the same length.
bool equalMacs(ByteView a, ByteView b);

}  // namespace crypto
}  // namespace testchip
