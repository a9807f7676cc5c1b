// ICAO DG7 (outer tag 0x67): displayed signature or usual mark.
#pragma once

#include <memory>
#include <string_view>

#include "chip_reading/image/DisplayImageDatagroup.h"

namespace sorvane {

inline constexpr int32_t kTagICAODG7 = 0x67;

class TICAODG7File : public TDisplayImageDatagroup {
public:
    static std::unique_ptr<TICAODG7File> Create(TTLVByteArray data);
    TICAODG7File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAODG7File"; }
};

}  // namespace sorvane
