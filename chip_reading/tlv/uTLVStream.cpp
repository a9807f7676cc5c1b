#include "chip_reading/tlv/uTLVStream.h"

#include <algorithm>
#include <limits>

namespace sorvane {

namespace {

constexpr std::size_t kMaxTagBytes = 4;     // the tag is kept in 32 bits
constexpr std::size_t kMaxLengthBytes = 4;  // so is the length

}  // namespace

TTLVStream::TTLVStream(std::span<const uint8_t> data) : aStream(data)
{
    // Positions and counts are 32-bit at this interface.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw ETLVException("TLV data too large");
}

std::size_t TTLVStream::take(std::size_t n)
{
    n = std::min(n, aStream.remaining());
    aStream.fPos += n;
    return n;
}

int32_t TTLVStream::readTag()
{
    if (!fState.isAtStartOfTag() && !fState.isReadingValue()) throw ETLVException("Not at start of tag");
    if (fState.depth() >= kTLVMaxNesting) throw ETLVException("TLV data nested too deeply");

    // Everything is checked before the position moves, so a failed read
    // leaves the stream as it was.
    const TTLVByteArray& b = aStream.fBytes;
    const std::size_t start = aStream.fPos;
    std::size_t p = start;
    while (p < b.size() && (b[p] == 0x00 || b[p] == 0xFF)) ++p;
    if (p >= b.size()) throw ETLVException("No tag left in TLV data");

    uint32_t tag = b[p++];
    if ((tag & 0x1F) == 0x1F) {
        std::size_t tagBytes = 1;
        uint8_t next = 0;
        do {
            if (p >= b.size()) throw ETLVException("TLV tag cut short");
            if (tagBytes == kMaxTagBytes) throw ETLVException("TLV tag too long");
            next = b[p++];
            tag = (tag << 8) | (next & 0x7Fu);
            ++tagBytes;
        } while (next & 0x80);
    }
    aStream.fPos = p;
    fState.setTagProcessed(static_cast<int32_t>(tag), static_cast<int32_t>(p - start));
    return static_cast<int32_t>(tag);
}

int32_t TTLVStream::readLength()
{
    if (!fState.isAtStartOfLength()) throw ETLVException("Not at start of length");
    if (aStream.remaining() == 0) return 0;

    const TTLVByteArray& b = aStream.fBytes;
    const std::size_t start = aStream.fPos;
    std::size_t p = start;
    const uint8_t first = b[p++];
    uint32_t length = first;
    if (first >= 0x80) {
        // 0x80 (no further bytes) reads as length 0.
        const std::size_t k = first & 0x7Fu;
        if (k > kMaxLengthBytes) throw ETLVException("TLV length too long");
        if (b.size() - p < k) throw ETLVException("TLV length cut short");
        length = 0;
        for (std::size_t i = 0; i < k; ++i) length = (length << 8) | b[p++];
        if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            throw ETLVException("TLV length too long");
    }
    // A length beyond the data is a broken stream, never an allocation of
    // whatever size the data announces.
    if (length > b.size() - p) throw ETLVException("TLV length exceeds the data");
    aStream.fPos = p;
    fState.setLengthProcessed(static_cast<int32_t>(length), static_cast<int32_t>(p - start));
    return static_cast<int32_t>(length);
}

TTLVByteArray TTLVStream::readValue()
{
    if (!fState.isReadingValue()) throw ETLVException("Not reading value");
    const int32_t length = fState.getLength();
    if (length < 0) throw ETLVException("Not reading value");
    // Also catches an object whose length was never read (left open).
    if (static_cast<std::size_t>(length) > aStream.remaining())
        throw ETLVException("TLV value exceeds the data");
    const auto first = aStream.fBytes.begin() + static_cast<std::ptrdiff_t>(aStream.fPos);
    TTLVByteArray value(first, first + length);
    aStream.fPos += static_cast<std::size_t>(length);
    fState.updateValueBytesProcessed(length);
    return value;
}

int32_t TTLVStream::skipValue()
{
    if (!fState.isReadingValue()) return 0;
    return skip(fState.getValueBytesLeft());
}

int32_t TTLVStream::skip(int32_t n)
{
    if (n < 1) return 0;
    return static_cast<int32_t>(take(static_cast<std::size_t>(n)));
}

TTLVByteArray TTLVStream::RawRead(int32_t count)
{
    if (count < 1) return {};
    const auto first = aStream.fBytes.begin() + static_cast<std::ptrdiff_t>(aStream.fPos);
    const std::size_t n = take(static_cast<std::size_t>(count));
    return TTLVByteArray(first, first + static_cast<std::ptrdiff_t>(n));
}

uint8_t TTLVStream::readByte()
{
    if (aStream.remaining() == 0) return 0;
    return aStream.fBytes[aStream.fPos++];
}

uint16_t TTLVStream::readInt16()
{
    if (aStream.remaining() < 2) {
        take(aStream.remaining());
        return 0;
    }
    const uint8_t hi = aStream.fBytes[aStream.fPos++];
    const uint8_t lo = aStream.fBytes[aStream.fPos++];
    return static_cast<uint16_t>((hi << 8) | lo);
}

int32_t TTLVStream::readInt32()
{
    if (aStream.remaining() < 4) {
        take(aStream.remaining());
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | aStream.fBytes[aStream.fPos++];
    return static_cast<int32_t>(v);
}

std::unique_ptr<TTLVStream> TTLVStream::split(int32_t len)
{
    const std::size_t n = len < 1 ? 0 : std::min(static_cast<std::size_t>(len), aStream.remaining());
    std::span<const uint8_t> part(aStream.fBytes.data() + aStream.fPos, n);
    auto result = std::make_unique<TTLVStream>(part);
    aStream.fPos += n;
    return result;
}

int32_t TTLVStream::skipRestOfValue()
{
    const int32_t left = fState.getValueBytesLeft();
    if (left < 0) return 0;
    if (left == 0) {
        // Nothing left to skip, but the object still closes.
        fState.updateValueBytesProcessed(0);
        return 0;
    }
    const int32_t skipped = skip(left);
    fState.updateValueBytesProcessed(skipped);
    return skipped;
}

bool TTLVStream::skipToTag(int32_t searchedTag)
{
    try {
        // Finish an object already begun.
        if (fState.isAtStartOfLength()) {
            readLength();
            if (!isConstructedTag(fState.getTag())) skipRestOfValue();
        } else if (fState.isReadingValue() && !fState.state().isEmpty() &&
                   !isConstructedTag(fState.getTag())) {
            skipRestOfValue();
        }
        // Every pass reads a tag, which consumes at least one byte or
        // raises at the end of the data, so the search ends.
        for (;;) {
            const int32_t tag = readTag();
            if (tag == searchedTag) return true;
            const int32_t length = readLength();
            // An empty constructed object has no children to search: it is
            // closed like a primitive one, or it would stay open for good.
            if ((!isConstructedTag(tag) || length == 0) && skipRestOfValue() < length) return false;
        }
    } catch (const ETLVException&) {
        return false;
    }
}

int32_t decodeBerLength(std::span<const uint8_t> bytes, uint16_t& lengthSize)
{
    lengthSize = 0;
    if (bytes.empty()) return 0;
    const uint8_t first = bytes[0];
    if (first < 0x80) {
        lengthSize = 1;
        return first;
    }
    if (first == 0x81 && bytes.size() >= 2) {
        lengthSize = 2;
        return bytes[1];
    }
    if (first == 0x82 && bytes.size() >= 3) {
        lengthSize = 3;
        return bytes[1] * 256 + bytes[2];
    }
    return 0;
}

std::string byteHexDigits(uint8_t b)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    return std::string{kDigits[b >> 4], kDigits[b & 0x0F]};
}

std::string hexDump(std::span<const uint8_t> bytes, bool withCount, int32_t maxCount)
{
    std::size_t n = bytes.size();
    if (maxCount > 0 && static_cast<std::size_t>(maxCount) < n) n = static_cast<std::size_t>(maxCount);
    std::string text;
    if (withCount) text = "( " + std::to_string(n) + " ) : ";
    text.reserve(text.size() + 2 * n);
    for (std::size_t i = 0; i < n; ++i) text += byteHexDigits(bytes[i]);
    return text;
}

bool isConstructedTag(int32_t tag)
{
    auto t = static_cast<uint32_t>(tag);
    if (t == 0) return false;
    while (t > 0xFF) t >>= 8;
    return (t & 0x20) != 0;
}

}  // namespace sorvane
