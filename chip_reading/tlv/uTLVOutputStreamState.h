// Nesting state of the BER-TLV output stream: the data objects still open,
// each collecting the encoded bytes written into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

// One open data object.
struct TLVStruct {
    int32_t tag = 0;
    int32_t length = kTLVLengthUnknown;
    bool isLengthSet = false;
    TTLVByteArray value;  // the encoded inner objects included

    explicit TLVStruct(int32_t aTag) : tag(aTag) {}
    void setLength(int32_t n)
    {
        length = n;
        isLengthSet = true;
    }
    int32_t getValueBytesProcessed() const { return static_cast<int32_t>(value.size()); }
    TTLVByteArray getValue() const { return value; }
    void write(std::span<const uint8_t> bytes) { value.insert(value.end(), bytes.begin(), bytes.end()); }
};

class TTLVOutputState {
public:
    bool isAtStartOfTag() const { return fAtStartOfTag; }
    bool isAtStartOfLength() const { return fAtStartOfLength; }
    bool isReadingValue() const { return fReadingValue; }

    // True when every open object has its length (also when none is open):
    // only then can bytes go straight to the output.
    bool canBeWritten() const;

    void setTagProcessed(int32_t tag);
    // Raises ETLVException for a negative length or when no object is open.
    void setLengthProcessed(int32_t length);
    void setDummyLengthProcessed();
    // Adds value bytes to the innermost object; a completed object hands its
    // value to the one enclosing it. Raises ETLVException when the bytes do
    // not fit in the object's length.
    void updateValueBytesProcessed(std::span<const uint8_t> bytes);
    // Gives the innermost object the length byteCount; if that completes it,
    // its length bytes and value go to the enclosing object.
    void updatePreviousLength(int32_t byteCount);

    const std::vector<TLVStruct>& state() const { return fState; }

private:
    void setFlags(bool tag, bool length, bool value)
    {
        fAtStartOfTag = tag;
        fAtStartOfLength = length;
        fReadingValue = value;
    }

    std::vector<TLVStruct> fState;  // innermost last
    bool fAtStartOfTag = true;
    bool fAtStartOfLength = false;
    bool fReadingValue = false;
};

}  // namespace sorvane
