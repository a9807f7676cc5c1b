// EF.CardSecurity (file 011D): kept for the raw-data section of the chip
// result, not decoded.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace sorvane {

class TCardSecurityFile {
public:
    explicit TCardSecurityFile(std::vector<uint8_t> data) : rawBytes(std::move(data)) {}

    std::vector<uint8_t> rawBytes;
};

}  // namespace sorvane
