// EU driving licence DG14 (outer tag 0x6E): the security infos, decoded as
// ICAO DG14.
#pragma once

#include <memory>
#include <string_view>

#include "chip_reading/icao/ICAODG14File.h"

namespace sorvane {

class TEUDLDG14File : public TICAODG14File {
public:
    static std::unique_ptr<TEUDLDG14File> Create(TTLVByteArray data);
    TEUDLDG14File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLDG14File"; }
};

}  // namespace sorvane
