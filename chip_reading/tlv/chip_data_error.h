// The one base of the faults raised while decoding data read from a chip
// (malformed TLV, templates, images, certificates and signed data). Readers
// and fuzz targets catch this type, so a programming error that surfaces as
// another std::runtime_error is never taken for bad chip data.
#pragma once

#include <stdexcept>
#include <string>

namespace sorvane {

class EChipDataError : public std::runtime_error {
public:
    explicit EChipDataError(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace sorvane
