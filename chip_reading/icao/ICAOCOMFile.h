// EF.COM of ICAO Doc 9303-10 (outer tag 0x60): LDS and Unicode versions and
// the tags of the data groups present.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chip_reading/lds/uComFileBase.h"

namespace sorvane {

class TICAOCOMFile : public TCOMFileBase {
public:
    static constexpr int32_t kTag = 0x60;

    static std::unique_ptr<TICAOCOMFile> Create(TTLVByteArray data);
    TICAOCOMFile(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAOCOMFile"; }
    // fTagList sorted ascending (-1 entries first).
    TComDGList getComDgList() const override;

    // versionLDS "." updateLevelLDS, e.g. "01.07".
    std::string LDSVersion() const { return versionLDS + "." + updateLevelLDS; }
    // ucMajor "." ucMinor "." ucRelease, e.g. "04.00.00".
    std::string UnicodeVersion() const { return ucMajor + "." + ucMinor + "." + ucRelease; }
    // The data-group number of an ICAO data-group tag (0x61 -> 1 ... 0x70 -> 16), else -1.
    static int32_t tag2dg(int32_t tag);

    // One entry per byte of the tag list, in file order (-1 for an unknown tag).
    std::vector<int32_t> fTagList;
    std::string versionLDS, updateLevelLDS;
    std::string ucMajor, ucMinor, ucRelease;

protected:
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
