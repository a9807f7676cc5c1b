// DG11 of ICAO Doc 9303-10 (outer tag 0x6B): additional personal details. The
// tag-list scheme it shares with DG12 (a 5C list of the field tags present,
// then the fields in that order, other names in an A0 template with a count)
// is readICAOFieldList below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

// Texts from the chip: the value's bytes one for one (no character-set
// conversion; invalid UTF-8 is kept and left to the JSON writer).
using TAnsiStringArray = std::vector<std::string>;

// Where one field read by readICAOFieldList goes: its tag and value bytes.
// Elements of the A0 template arrive with the template's element tag.
using TICAOFieldStore = std::function<void(int32_t tag, const TTLVByteArray& value)>;

// The DG11/DG12 scheme. dgName is "DG11" or "DG12" (it names the error
// text); templateTag the tag of the A0 template's elements (0x5F0F, 0x5F1A).
// Content faults are added to file and end the decoding; what was read stays.
void readICAOFieldList(TTagLDSFile& file, TTLVStream& tlvStream, std::string_view dgName, int32_t templateTag,
                       const TICAOFieldStore& store);

class TICAODG11File : public TDataGroup {
public:
    static constexpr int32_t kTag = 0x6B;

    static std::unique_ptr<TICAODG11File> Create(TTLVByteArray data);
    TICAODG11File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAODG11File"; }

    std::string nameOfHolder;              // 5F0E
    TAnsiStringArray otherNames;           // 5F0F, also inside A0
    std::string personalNumber;            // 5F10
    std::string fullDateOfBirth;           // 5F2B
    TAnsiStringArray placeOfBirth;         // 5F11
    TAnsiStringArray permanentAddress;     // 5F42
    std::string telephone;                 // 5F12
    std::string profession;                // 5F13
    std::string title;                     // 5F14
    std::string personalSummary;           // 5F15
    TTLVByteArray proofOfCitizenship;      // 5F16
    TAnsiStringArray otherValidTDNumbers;  // 5F17
    std::string custodyInformation;        // 5F18

protected:
    void readContents(TTLVStream& tlvStream) override;

private:
    void storeField(int32_t tag, const TTLVByteArray& value);
};

}  // namespace sorvane
