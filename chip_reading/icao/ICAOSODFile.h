// EF.SOD of ICAO Doc 9303-10 (outer tag 0x77), decoded by TSodFileBase.
#pragma once

#include <memory>
#include <string_view>

#include "chip_reading/lds/uSodFileBase.h"

namespace sorvane {

class TICAOSODFile : public TSodFileBase {
public:
    static constexpr int32_t kTag = 0x77;

    static std::unique_ptr<TICAOSODFile> Create(TTLVByteArray data);
    TICAOSODFile(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAOSODFile"; }
};

}  // namespace sorvane
