// The MACs of secure messaging: ISO/IEC 9797-1 padding method 2, the DES
// retail MAC and AES-CMAC.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sorvane {

// Appends 80 and then 00 up to the next multiple of blockSize (always at
// least one byte).
std::vector<uint8_t> smPad(std::span<const uint8_t> data, std::size_t blockSize);
// Retail MAC (ISO/IEC 9797-1 MAC algorithm 3 with DES, padding method 2,
// zero IV; 8 bytes) under a key of at least 16 bytes (K1 bytes 0-7, K2 8-15).
std::vector<uint8_t> smMacDes(std::span<const uint8_t> key, std::span<const uint8_t> data);
// AES-CMAC (16 bytes) for keys of 16, 24 or 32 bytes; empty for any other.
std::vector<uint8_t> smMacAes(std::span<const uint8_t> key, std::span<const uint8_t> data);
// 0: smMacDes, 1: smMacAes, anything else: empty.
std::vector<uint8_t> smMac(int32_t algorithm, std::span<const uint8_t> key, std::span<const uint8_t> data);

}  // namespace sorvane
