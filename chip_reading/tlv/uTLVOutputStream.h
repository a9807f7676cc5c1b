// BER-TLV output stream (tags and definite lengths) and the two helpers that
// build and take apart a single data object.
#pragma once

#include <cstdint>
#include <span>

#include "chip_reading/tlv/uTLVOutputStreamState.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

// Bytes reach the output as they are written whenever every open object has
// its length; bytes written into an object whose length is still open stay
// in it until that length is known.
class TTLVOutputStream {
public:
    // The tag's bytes as given (noadjust) or with its class bits set.
    void writeTag(int32_t tag, bool noadjust);
    void writeLength(int32_t length);
    void write(std::span<const uint8_t> bytes);
    void write(std::span<const uint8_t> bytes, int32_t offset, int32_t count);
    // At the start of a length: length and value. While a value is being
    // written: appends and makes the object's length the value's size.
    void writeValue(std::span<const uint8_t> value);

    TTLVByteArray asBytes() const { return outputStream; }
    const TTLVOutputState& state() const { return fState; }

private:
    TTLVByteArray outputStream;
    TTLVOutputState fState;
};

// Tag (as given), BER length and data; empty data gives the tag and 00.
TTLVByteArray wrapDataObject(int32_t tag, std::span<const uint8_t> data);
// The value of the first data object in data, which must carry expectedTag.
// Raises ETLVException for data of 2 bytes or fewer, another tag, or an
// object that is not well-formed. Bytes after the object are ignored.
TTLVByteArray unwrapDataObject(int32_t expectedTag, std::span<const uint8_t> data);

}  // namespace sorvane
