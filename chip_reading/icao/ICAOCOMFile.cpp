/*
 * Decodes EF.COM as three elements in fixed order: the LDS version (5F01, 4 bytes), the Unicode
 * version (5F36, 6 bytes) and the tag list (5C, any length). readElement reads each one, recording
 * one error and stopping the decoding on a wrong tag or length. The version bytes are cut into
 * two-character texts, and each tag-list byte becomes a data-group number through the ICAO file
 * table.
 */
#include "chip_reading/icao/ICAOCOMFile.h"

#include <utility>

#include "chip_reading/icao/icao_file_table.h"

namespace sorvane {

namespace {

// Reads one element of EF.COM. False (with one error entry) when its tag or,
// given wantLength > 0, its length is not the expected one.
bool readElement(TTagLDSFile& file, TTLVStream& in, int32_t tag, int32_t wantLength, const char* title,
                 TTLVByteArray& value)
{
    const int32_t found = in.readTag();
    if (found != tag) {
        // title serves as the error's format text, filled with the expected and the found tag.
        file.addError(lfeUnexpectedTag, title, tag, found);
        return false;
    }
    const int32_t length = readLDSLength(in);
    // A wantLength of 0 accepts any length, as the tag list needs.
    if (wantLength > 0 && length != wantLength) {
        file.addError(lfeWrongLength, title, 0, 0);
        return false;
    }
    value = in.readValue();
    return true;
}

// Copies count bytes starting at from; the fixed lengths checked by readElement keep from + count
// within value.
std::string textOf(const TTLVByteArray& value, std::size_t from, std::size_t count)
{
    return std::string(value.begin() + static_cast<std::ptrdiff_t>(from),
                       value.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace

std::unique_ptr<TICAOCOMFile> TICAOCOMFile::Create(TTLVByteArray data)
{
    return createLDSFile<TICAOCOMFile>(std::move(data));
}

TICAOCOMFile::TICAOCOMFile(TLDSCreateKey key, TTLVByteArray data) : TCOMFileBase(key, {kTag}, std::move(data))
{
}

int32_t TICAOCOMFile::tag2dg(int32_t tag)
{
    // The lookup uses the ICAO table, not the driving-licence one.
    return dgOfTag(icaoFileTable(), tag);
}

TComDGList TICAOCOMFile::getComDgList() const
{
    return sortedDGList(fTagList);
}

void TICAOCOMFile::readContents(TTLVStream& tlvStream)
{
    TTLVByteArray value;
    // "0107" is LDS 01.07.
    if (!readElement(*this, tlvStream, 0x5F01, 4, "LDS Version", value)) return;
    versionLDS = textOf(value, 0, 2);
    updateLevelLDS = textOf(value, 2, 2);

    // "040000" is Unicode 04.00.00.
    if (!readElement(*this, tlvStream, 0x5F36, 6, "UNICODE Version", value)) return;
    ucMajor = textOf(value, 0, 2);
    ucMinor = textOf(value, 2, 2);
    ucRelease = textOf(value, 4, 2);

    if (!readElement(*this, tlvStream, 0x5C, 0, "TAG List Tag", value)) return;
    fTagList.reserve(value.size());
    // A byte whose tag is not in the table is stored as -1, so the list keeps one entry per byte.
    for (uint8_t tag : value) fTagList.push_back(tag2dg(tag));
}

}  // namespace sorvane
