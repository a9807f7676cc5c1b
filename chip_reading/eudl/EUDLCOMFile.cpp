/*
 * Parses an EU driving licence EF.COM. The constructor hands outer tag 0x60 to TCOMFileBase.
 * readContents reads the LDS version element, then the tag list, turning each list byte into a
 * data-group number through eudlFileTable. A wrong tag or length is recorded with addError and
 * ends parsing, leaving later fields empty.
 */
#include "chip_reading/eudl/EUDLCOMFile.h"

#include <utility>

#include "chip_reading/eudl/eudl_file_table.h"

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
    return dgOfTag(eudlFileTable(), tag);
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
    // Requiring exactly two bytes guards the two indexed reads below.
    if (readLDSLength(tlvStream) != 2) {
        addError(lfeWrongLength, "LDS Version", 0, 0);
        return;
    }
    const TTLVByteArray version = tlvStream.readValue();
    // Each byte becomes its decimal value, e.g. bytes 01 00 give "1" and "0".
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
