/*
 * Decodes EU driving licence DG11. It reads a version element (tag 0x02) whose first byte must be
 * 1, then the 0x7F70 template, then a run of fields until fewer than three bytes remain. Values
 * are copied byte for byte into strings, and tags 0x80 to 0x88 fill the holder fields. An error is
 * recorded through addError and ends parsing.
 */
#include "chip_reading/eudl/EUDLDG11File.h"

#include <utility>

#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

namespace {

constexpr int32_t kTagVersion = 0x02;
constexpr int32_t kTagTemplate = 0x7F70;

}  // namespace

std::unique_ptr<TEUDLDG11File> TEUDLDG11File::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLDG11File>(std::move(data));
}

// Either outer tag is accepted.
TEUDLDG11File::TEUDLDG11File(TLDSCreateKey key, TTLVByteArray data)
    : TDataGroup(key, {0x6D, 0x62}, std::move(data))
{
}

void TEUDLDG11File::readContents(TTLVStream& tlvStream)
{
    int32_t tag = tlvStream.readTag();
    if (tag != kTagVersion) {
        addError(lfeUnexpectedTag, "Expected Tag %d, got tag %d", kTagVersion, tag);
        return;
    }
    readLDSLength(tlvStream);
    const TTLVByteArray version = tlvStream.readValue();
    if (version.empty() || version[0] != 1) {
        addError(lfeReadError, "Unexpected Version Value", 0, 0);
        return;
    }

    tag = tlvStream.readTag();
    if (tag != kTagTemplate) {
        addError(lfeUnexpectedTag, "Expected Tag %d, got tag %d", kTagTemplate, tag);
        return;
    }
    // The template length is only consumed; the field loop runs to the end of the stream, not to
    // the end of the template.
    readLDSLength(tlvStream);

    // Three bytes is the smallest field: a one-byte tag, a one-byte length and one value byte.
    while (tlvStream.bytesAvailable() >= 3) {
        try {
            tag = tlvStream.readTag();
            readLDSLength(tlvStream);
            const TTLVByteArray v = tlvStream.readValue();
            std::string text(v.begin(), v.end());
            // A repeated tag overwrites the earlier value; an unknown tag's value is read and
            // dropped.
            switch (tag) {
                case 0x80:
                    Bsn = std::move(text);
                    break;
                case 0x81:
                    Nationality = std::move(text);
                    break;
                case 0x82:
                    Gender = std::move(text);
                    break;
                case 0x83:
                    Surname_ICAO = std::move(text);
                    break;
                case 0x84:
                    Firstname_ICAO = std::move(text);
                    break;
                case 0x85:
                    Surname_GBA = std::move(text);
                    break;
                case 0x86:
                    Firstname_GBA = std::move(text);
                    break;
                case 0x87:
                    PlaceOfBirth = std::move(text);
                    break;
                case 0x88:
                    CountryOfBirth = std::move(text);
                    break;
                default:
                    break;
            }
        } catch (const ETLVException&) {
            // Data cut short ends the fields; those read so far stay.
            break;
        }
    }
}

}  // namespace sorvane
