// EU driving licence DG11 (outer tag 0x6D, also 0x62): the Dutch national
// holder data (citizen service number, nationality, gender, names in ICAO
// and in municipal-register spelling, place and country of birth).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TEUDLDG11File : public TDataGroup {
public:
    static std::unique_ptr<TEUDLDG11File> Create(TTLVByteArray data);
    TEUDLDG11File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLDG11File"; }

    std::string Bsn;
    std::string Nationality;
    std::string Gender;
    std::string Surname_ICAO;
    std::string Firstname_ICAO;
    std::string Surname_GBA;
    std::string Firstname_GBA;
    std::string PlaceOfBirth;
    std::string CountryOfBirth;

protected:
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
