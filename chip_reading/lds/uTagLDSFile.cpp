/*
 * Implements the two-phase decode of a chip file: decode peeks at the outer BER length itself, so
 * that a length beyond the data becomes a recorded fault rather than an exception. It then hands a
 * substream over the outer value to the subclass's readContents and turns that decoder's ordinary
 * TLV faults into one error entry, while stream-order faults still raise out of Create.
 */
#include "chip_reading/lds/uTagLDSFile.h"

#include <algorithm>
#include <string>

namespace sorvane {

namespace {

// The BER length field at bytes[pos]: its value and size. False when the
// field is cut short, has more than four length bytes or reaches 2^31.
bool peekLength(const TTLVByteArray& bytes, std::size_t pos, uint32_t& length, std::size_t& fieldSize)
{
    if (pos >= bytes.size()) return false;
    const uint8_t first = bytes[pos];
    fieldSize = 1;
    length = first;
    if (first < 0x80) return true;
    const std::size_t k = first & 0x7Fu;
    // The subtraction cannot underflow because pos < size here; a first byte of 0x80 gives k 0,
    // reads no bytes and yields length 0 with a one-byte field.
    if (k > 4 || bytes.size() - pos - 1 < k) return false;
    length = 0;
    for (std::size_t i = 0; i < k; ++i) length = (length << 8) | bytes[pos + 1 + i];
    fieldSize = 1 + k;
    // Example: 82 01 F4 gives k 2, length 500 and fieldSize 3.
    return length <= 0x7FFFFFFFu;
}

}  // namespace

int32_t readLDSLength(TTLVStream& tlvStream)
{
    if (tlvStream.bytesAvailable() == 0) throw ETLVException("No length left in TLV data");
    return tlvStream.readLength();
}

bool isTLVOutOfOrder(const ETLVException& e)
{
    const std::string_view msg = e.what();
    // Only these three stream texts mark a call out of order; decode raises them again instead of
    // recording them.
    return msg == "Not at start of tag" || msg == "Not at start of length" || msg == "Not reading value";
}

TTagLDSFile::TTagLDSFile(TLDSCreateKey, std::vector<int32_t> acceptedTags, TTLVByteArray data)
    : ftags(std::move(acceptedTags)),
      rawData(std::move(data)),
      tlvInputStream(std::make_unique<TTLVStream>(rawData))
{
}

TTagLDSFile::~TTagLDSFile() = default;

TLDSError TTagLDSFile::addError(TLDSFileError aType, std::string_view msg, int32_t p1, int32_t p2)
{
    TLDSError error;
    error.aType = aType;
    // Six is the length of the "  - (" and ")" added around the class name.
    error.msg.reserve(msg.size() + className().size() + 6);
    error.msg.append(msg).append("  - (").append(className()).append(")");
    error.p1 = p1;
    error.p2 = p2;
    fErrorList.push_back(error);
    return error;
}

void TTagLDSFile::decode()
{
    afterCreate();

    TTLVStream& in = *tlvInputStream;
    // An empty file has no tag: readTag raises, which the readers expect.
    const int32_t tag = in.readTag();
    if (std::find(ftags.begin(), ftags.end(), tag) == ftags.end()) {
        const int32_t principal = ftags.empty() ? -1 : ftags.front();
        throw ETLVException("Tags do not match " + std::to_string(principal) + " - " + std::to_string(tag));
    }

    std::unique_ptr<TTLVStream> value;
    const std::size_t pos = in.directStream().position();
    const int32_t available = in.bytesAvailable();
    uint32_t announced = 0;
    std::size_t fieldSize = 0;
    if (available == 0) {
        // Only a tag: an empty value.
        flength = in.readLength();
        value = in.split(0);
    } else if (!peekLength(rawData, pos, announced, fieldSize)) {
        addError(lfeWrongLength, "Outer length unreadable", -1, available);
        return;
    } else if (announced > static_cast<uint32_t>(available) - fieldSize) {
        // A file cut short: decode what is there.
        flength = static_cast<int32_t>(announced);
        // Skips the length field so that present counts only value bytes; e.g. 82 01 F4 followed
        // by 100 bytes has available 103, announces 500 > 100, and present is 100.
        in.skip(static_cast<int32_t>(fieldSize));
        const int32_t present = in.bytesAvailable();
        addError(lfeWrongLength, "Outer length exceeds the data, announced %d, present %d", flength, present);
        value = in.split(present);
    } else {
        flength = in.readLength();
        value = in.split(flength);
    }

    try {
        readContents(*value);
    } catch (const ETLVException& e) {
        // The exception ends readContents, so only its first fault is recorded and the object
        // keeps whatever was stored before it.
        if (isTLVOutOfOrder(e)) throw;
        addError(lfeReadError, e.what(), static_cast<int32_t>(value->directStream().position()),
                 value->bytesAvailable());
    }
}

}  // namespace sorvane
