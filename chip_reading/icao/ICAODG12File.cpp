/*
 * Decodes DG12 through readICAOFieldList, which passes each field's tag and bytes to storeField.
 * Names of other persons inside the A0 template arrive with tag 0x5F1A. storeField copies each
 * value byte for byte into the member of its tag. A repeated tag overwrites a single field but
 * appends to the names list, and only the date of issue is reformatted.
 */
#include "chip_reading/icao/ICAODG12File.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TICAODG12File> TICAODG12File::Create(TTLVByteArray data)
{
    return createLDSFile<TICAODG12File>(std::move(data));
}

TICAODG12File::TICAODG12File(TLDSCreateKey key, TTLVByteArray data) : TDataGroup(key, {kTag}, std::move(data))
{
}

std::string TICAODG12File::issueDateText(const TTLVByteArray& value)
{
    if (value.size() == 8) return std::string(value.begin(), value.end());
    if (value.size() == 4) return hexDump(value, true);
    return {};
}

void TICAODG12File::storeField(int32_t tag, const TTLVByteArray& value)
{
    // Built for every tag, though only the text fields take it.
    std::string text(value.begin(), value.end());
    switch (tag) {
        case 0x5F19:
            issuingAuthority = std::move(text);
            break;
        case 0x5F26:
            // E.g. the 4 bytes 20 19 03 01 are stored as their hex dump with count, not as the
            // date text.
            dateOfIssue = issueDateText(value);
            break;
        // Kept as DG11 keeps its other names, although nothing reads them.
        case 0x5F1A:
            namesOfOtherPersons.push_back(std::move(text));
            break;
        case 0x5F1B:
            endorsementsAndObservations = std::move(text);
            break;
        case 0x5F1C:
            taxOrExitRequirements = std::move(text);
            break;
        case 0x5F1D:
            // Both images keep their raw bytes, unlike the text fields.
            imageOfFront = value;
            break;
        case 0x5F1E:
            imageOfRear = value;
            break;
        case 0x5F55:
            dateAndTimeOfPersonalization = std::move(text);
            break;
        case 0x5F56:
            personalizationSystemSerialNumber = std::move(text);
            break;
        // readICAOFieldList has already consumed the value, so dropping it keeps the stream in
        // step.
        default:
            break;  // read and dropped
    }
}

void TICAODG12File::readContents(TTLVStream& tlvStream)
{
    readICAOFieldList(*this, tlvStream, "DG12", 0x5F1A,
                      [this](int32_t tag, const TTLVByteArray& value) { storeField(tag, value); });
}

}  // namespace sorvane
