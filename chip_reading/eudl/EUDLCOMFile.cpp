#include "chip_reading/eudl/EUDLCOMFile.h"

#include <utility>

namespace sorvane {

namespace {

constexpr int32_t kTagCOM = 0x60;
constexpr int32_t kTagLDSVersion = 0x5F01;
constexpr int32_t kTagList = 0x5C;

}  // namespace

std::unique_ptr<TEUDLCOMFile> TEUDLCOMFile::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLCOMFile>(std::move(data));
}

TEUDLCOMFile::TEUDLCOMFile(TLDSCreateKey key, TTLVByteArray data)
    : TCOMFileBase(key, {kTagCOM}, std::move(data))
{
}

std::string TEUDLCOMFile::LDSVersion() const
{
    return versionLDS + "." + updateLevelLDS;
}

int32_t TEUDLCOMFile::tag2dg(int32_t tag)
{
    switch (tag) {
        case 0x61:
            return 1;
        case 0x6B:
            return 2;
        case 0x6C:
            return 3;
        case 0x65:
            return 4;
        case 0x67:
            return 5;
        case 0x75:
            return 6;
        case 0x63:
            return 7;
        case 0x76:
            return 8;
        case 0x70:
            return 9;
        case 0x3F:
            return 10;
        case 0x6D:
            return 11;
        case 0x71:
            return 12;
        case 0x6F:
            return 13;
        case 0x6E:
            return 14;
        case 0xFF:
            return 15;
        case 0xFE:
            return 16;
        default:
            return -1;
    }
}

TComDGList TEUDLCOMFile::getComDgList() const
{
    return sortedDGList(fTagList);
}

void TEUDLCOMFile::readContents(TTLVStream& tlvStream)
{
    int32_t tag = tlvStream.readTag();
    if (tag != kTagLDSVersion) {
        addError(lfeUnexpectedTag, "LDS Version", kTagLDSVersion, tag);
        return;
    }
    if (readLDSLength(tlvStream) != 2) {
        addError(lfeWrongLength, "LDS Version", 0, 0);
        return;
    }
    const TTLVByteArray version = tlvStream.readValue();
    versionLDS = std::to_string(version[0]);
    updateLevelLDS = std::to_string(version[1]);

    tag = tlvStream.readTag();
    if (tag != kTagList) {
        addError(lfeUnexpectedTag, "TAG List Tag", kTagList, tag);
        return;
    }
    readLDSLength(tlvStream);
    for (const uint8_t b : tlvStream.readValue()) fTagList.push_back(tag2dg(b));
}

}  // namespace sorvane
