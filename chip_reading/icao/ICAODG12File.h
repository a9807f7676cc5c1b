// DG12 of ICAO Doc 9303-10 (outer tag 0x6C): additional document details, in
// the tag-list scheme of DG11 (readICAOFieldList).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chip_reading/icao/ICAODG11File.h"
#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TICAODG12File : public TDataGroup {
public:
    static constexpr int32_t kTag = 0x6C;

    static std::unique_ptr<TICAODG12File> Create(TTLVByteArray data);
    TICAODG12File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAODG12File"; }

    // The date of issue as shown: an 8-byte value is its own text
    // (YYYYMMDD); a 4-byte BCD value is hexDump with count
    // ("( 4 ) : 20190301"); any other size gives "".
    static std::string issueDateText(const TTLVByteArray& value);

    std::string issuingAuthority;                   // 5F19
    std::string dateOfIssue;                        // 5F26, issueDateText
    TAnsiStringArray namesOfOtherPersons;           // 5F1A, also inside A0
    std::string endorsementsAndObservations;        // 5F1B
    std::string taxOrExitRequirements;              // 5F1C
    TTLVByteArray imageOfFront;                     // 5F1D
    TTLVByteArray imageOfRear;                      // 5F1E
    std::string dateAndTimeOfPersonalization;       // 5F55
    std::string personalizationSystemSerialNumber;  // 5F56

protected:
    void readContents(TTLVStream& tlvStream) override;

private:
    void storeField(int32_t tag, const TTLVByteArray& value);
};

}  // namespace sorvane
