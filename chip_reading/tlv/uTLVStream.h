// BER-TLV input stream (ISO/IEC 8825-1 tags and definite lengths, as used by
// ISO/IEC 7816-4 interindustry data objects) and the byte helpers the chip
// library shares: the byte-array type, BER length decoding and hex dumps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip_reading/tlv/chip_data_error.h"
#include "chip_reading/tlv/uTLVStreamState.h"

namespace sorvane {

// All raw chip data: file contents, values, hashes, images.
using TTLVByteArray = std::vector<uint8_t>;

// Raised by the TLV streams and the chip file base for streams used out of
// order and for data that is not well-formed BER-TLV.
class ETLVException : public EChipDataError {
public:
    explicit ETLVException(const std::string& msg) : EChipDataError(msg) {}
};

// A read-only byte buffer with a read position.
class TTLVMemoryStream {
public:
    explicit TTLVMemoryStream(std::span<const uint8_t> data) : fBytes(data.begin(), data.end()) {}
    const TTLVByteArray& bytes() const { return fBytes; }
    std::size_t size() const { return fBytes.size(); }
    std::size_t position() const { return fPos; }
    std::size_t remaining() const { return fBytes.size() - fPos; }

private:
    friend class TTLVStream;
    TTLVByteArray fBytes;
    std::size_t fPos = 0;
};

class TTLVStream {
public:
    // Keeps its own copy of the bytes.
    explicit TTLVStream(std::span<const uint8_t> data);

    // The next tag; 00 and FF before it are padding and skipped. Allowed at
    // the start of a tag and while a value is read (the objects inside a
    // constructed value).
    int32_t readTag();
    // The length of the object whose tag was just read; 0 at the end of the
    // data. A length that does not fit 32 bits or exceeds the bytes left
    // raises ETLVException.
    int32_t readLength();
    // The whole value of the innermost open object.
    TTLVByteArray readValue();

    // The following move the read position only, never the TLV state.
    int32_t skipValue();
    int32_t skip(int32_t n);
    TTLVByteArray RawRead(int32_t count);
    uint8_t readByte();
    uint16_t readInt16();
    int32_t readInt32();
    // A new stream over the next min(len, bytesAvailable) bytes.
    std::unique_ptr<TTLVStream> split(int32_t len);

    // Depth-first search forward for a tag; true leaves the stream at the
    // start of that object's length. Never raises.
    bool skipToTag(int32_t searchedTag);

    int32_t bytesAvailable() const { return static_cast<int32_t>(aStream.remaining()); }
    const TTLVMemoryStream& directStream() const { return aStream; }
    TTLVInputState& State() { return fState; }
    const TTLVInputState& State() const { return fState; }

private:
    // Skips what is left of the innermost value and credits it to the state,
    // so objects passed over by the tag search close as they are passed.
    int32_t skipRestOfValue();
    std::size_t take(std::size_t n);

    TTLVMemoryStream aStream;
    TTLVInputState fState;
};

// BER length at the start of a raw buffer: short form, 81 xx or 82 xx xx.
// Any other form, or too few bytes, gives 0 with lengthSize 0.
int32_t decodeBerLength(std::span<const uint8_t> bytes, uint16_t& lengthSize);

inline uint8_t lowByte(uint16_t value)
{
    return static_cast<uint8_t>(value & 0xFF);
}
inline uint8_t highByte(uint16_t value)
{
    return static_cast<uint8_t>(value >> 8);
}

// Two lower-case hex digits.
std::string byteHexDigits(uint8_t b);
// Lower-case hex of the bytes, at most maxCount of them when 0 < maxCount;
// withCount puts "( n ) : " before it.
std::string hexDump(std::span<const uint8_t> bytes, bool withCount = false, int32_t maxCount = 0);

// Bit 0x20 of the tag's leading (most significant non-zero) byte.
bool isConstructedTag(int32_t tag);

}  // namespace sorvane
