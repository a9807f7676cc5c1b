// EU driving licence DG12 (outer tag 0x71): the security access information
// (a type byte and the SAI text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TEUDLDG12File : public TDataGroup {
public:
    static std::unique_ptr<TEUDLDG12File> Create(TTLVByteArray data);
    TEUDLDG12File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLDG12File"; }

    uint8_t saitype = 0;
    std::string sai;

protected:
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
