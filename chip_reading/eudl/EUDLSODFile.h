// EU driving licence EF.SOD (outer tag 0x77): the document security object,
// decoded as for every document family.
#pragma once

#include <memory>
#include <string_view>

#include "chip_reading/lds/uSodFileBase.h"

namespace sorvane {

class TEUDLSodFile : public TSodFileBase {
public:
    static std::unique_ptr<TEUDLSodFile> Create(TTLVByteArray data);
    TEUDLSodFile(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLSodFile"; }
};

}  // namespace sorvane
