#include "chip_reading/icao/ICAODG11File.h"

#include <utility>

#include "chip_reading/asn1/Asn1Utils.h"

namespace sorvane {

namespace {

constexpr int32_t kTagList = 0x5C;
constexpr int32_t kTemplate = 0xA0;
constexpr int32_t kCount = 0x02;

// readField's own failure, not added to the file's list.
struct TFieldFailure {
    bool failed = false;
    TLDSFileError kind = lfeNoError;
    std::string msg;
    int32_t p1 = 0;
    int32_t p2 = 0;
};

TFieldFailure failure(TLDSFileError kind, std::string msg, int32_t p1, int32_t p2)
{
    return TFieldFailure{true, kind, std::move(msg), p1, p2};
}

// One field: the expected tag with its value, or an A0 template of a count
// and that many elements of templateTag (taken wherever it comes).
TFieldFailure readField(TTLVStream& in, int32_t expected, int32_t templateTag, const TICAOFieldStore& store)
{
    try {
        const int32_t tag = in.readTag();
        if (tag == kTemplate) {
            readLDSLength(in);
            const int32_t countTag = in.readTag();
            if (countTag != kCount)
                return failure(lfeUnexpectedTag, "Expected tag %d, got tag %d", kCount, countTag);
            const int32_t countLength = readLDSLength(in);
            if (countLength != 1)
                return failure(lfeReadError, "Expecting count len of 1, but got %d", countLength, 0);
            // One byte: at most 255 elements, each of which must be there.
            const int32_t count = in.readValue().at(0);
            for (int32_t i = 0; i < count; ++i) {
                const int32_t sub = in.readTag();
                if (sub != templateTag)
                    return failure(lfeUnexpectedTag, "Expected sub tag %d, got tag %d", templateTag, sub);
                readLDSLength(in);
                store(sub, in.readValue());
            }
            return {};
        }
        if (tag != expected)
            return failure(lfeUnexpectedTag, "Tags do not match, expected %d, got %d", expected, tag);
        readLDSLength(in);
        store(tag, in.readValue());
        return {};
    } catch (const ETLVException& e) {
        // Data that ends early or announces more than it holds is a field
        // that cannot be read; a stream used out of order is not.
        if (isTLVOutOfOrder(e)) throw;
        return failure(lfeReadError, e.what(), expected, 0);
    }
}

}  // namespace

void readICAOFieldList(TTagLDSFile& file, TTLVStream& tlvStream, std::string_view dgName, int32_t templateTag,
                       const TICAOFieldStore& store)
{
    const int32_t listTag = tlvStream.readTag();
    if (listTag != kTagList) {
        file.addError(lfeUnexpectedTag, "Wrong list tag, expected %d, got %d", kTagList, listTag);
        return;
    }
    const int32_t listLength = readLDSLength(tlvStream);
    // The list is bare tags; their objects stay open (no lengths), as the
    // fields that follow are read inside them.
    std::vector<int32_t> listed;
    int32_t listedBytes = 0;
    while (listedBytes < listLength) {
        const int32_t tag = tlvStream.readTag();
        tlvStream.State().setDummyLengthProcessed();
        listed.push_back(tag);
        listedBytes += asn1TagSize(static_cast<uint32_t>(tag));
    }
    const std::string readError = "Error Reading " + std::string(dgName) + " field %d";
    for (int32_t tag : listed) {
        if (readField(tlvStream, tag, templateTag, store).failed) {
            file.addError(lfeReadError, readError, tag, 0);
            return;
        }
    }
}

std::unique_ptr<TICAODG11File> TICAODG11File::Create(TTLVByteArray data)
{
    return createLDSFile<TICAODG11File>(std::move(data));
}

TICAODG11File::TICAODG11File(TLDSCreateKey key, TTLVByteArray data) : TDataGroup(key, {kTag}, std::move(data))
{
}

void TICAODG11File::storeField(int32_t tag, const TTLVByteArray& value)
{
    std::string text(value.begin(), value.end());
    switch (tag) {
        case 0x5F0E:
            nameOfHolder = std::move(text);
            break;
        case 0x5F0F:
            otherNames.push_back(std::move(text));
            break;
        case 0x5F10:
            personalNumber = std::move(text);
            break;
        case 0x5F2B:
            fullDateOfBirth = std::move(text);
            break;
        case 0x5F11:
            placeOfBirth.push_back(std::move(text));
            break;
        case 0x5F42:
            permanentAddress.push_back(std::move(text));
            break;
        case 0x5F12:
            telephone = std::move(text);
            break;
        case 0x5F13:
            profession = std::move(text);
            break;
        case 0x5F14:
            title = std::move(text);
            break;
        case 0x5F15:
            personalSummary = std::move(text);
            break;
        case 0x5F16:
            proofOfCitizenship = value;
            break;
        case 0x5F17:
            otherValidTDNumbers.push_back(std::move(text));
            break;
        case 0x5F18:
            custodyInformation = std::move(text);
            break;
        default:
            break;  // read and dropped
    }
}

void TICAODG11File::readContents(TTLVStream& tlvStream)
{
    readICAOFieldList(*this, tlvStream, "DG11", 0x5F0F,
                      [this](int32_t tag, const TTLVByteArray& value) { storeField(tag, value); });
}

}  // namespace sorvane
