// EU driving licence DG6 (outer tag 0x75): the face, decoded as ICAO DG2.
#pragma once

#include <memory>
#include <string_view>

#include "chip_reading/icao/ICAODG2File.h"

namespace sorvane {

class TEUDLDG6File : public TICAODG2File {
public:
    static std::unique_ptr<TEUDLDG6File> Create(TTLVByteArray data);
    TEUDLDG6File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLDG6File"; }
};

}  // namespace sorvane
