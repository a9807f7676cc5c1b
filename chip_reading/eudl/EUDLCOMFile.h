// EU driving licence EF.COM (outer tag 0x60): a two-byte numeric LDS
// version and the list of data groups present, by the licence's tag map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chip_reading/lds/uComFileBase.h"

namespace sorvane {

class TEUDLCOMFile : public TCOMFileBase {
public:
    static std::unique_ptr<TEUDLCOMFile> Create(TTLVByteArray data);
    TEUDLCOMFile(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLCOMFile"; }

    // versionLDS + "." + updateLevelLDS ("1.0").
    std::string LDSVersion() const;
    // The licence's data-group number of a tag; -1 for a tag it does not know.
    static int32_t tag2dg(int32_t tag);
    TComDGList getComDgList() const override;

    // Data-group numbers in the file's order, -1 for unknown tags.
    TComDGList fTagList;
    std::string versionLDS;
    std::string updateLevelLDS;

protected:
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
