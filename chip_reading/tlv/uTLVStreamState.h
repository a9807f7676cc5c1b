// Nesting state of the BER-TLV input stream: which of tag, length or value
// comes next, and the stack of data objects whose values are being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace sorvane {

// The length of an object whose length has not been read yet.
inline constexpr int32_t kTLVLengthUnknown = std::numeric_limits<int32_t>::max();

// Open data objects allowed at once. Real chip files nest a handful of levels
// (DG2 about six) and a DG11/DG12 tag list adds one per listed tag; the bound
// keeps hostile input from growing the stack without end.
inline constexpr std::size_t kTLVMaxNesting = 256;

// One data object whose value is being read.
struct TTLSStruct {
    int32_t tag = -1;
    int32_t length = kTLVLengthUnknown;
    int32_t valueBytesRead = 0;

    TTLSStruct() = default;
    explicit TTLSStruct(int32_t aTag) : tag(aTag) {}

    // Saturates instead of overflowing: a never-closing object (length left
    // open) may be credited for as long as the data lasts.
    void updateVBytesRead(int32_t n);
    bool IsEmpty() const { return tag == -1 && length == kTLVLengthUnknown && valueBytesRead == 0; }
};

// The open objects, innermost last. pop and peek on an empty stack answer
// the sentinel {-1, unknown length, 0}, which is never removed.
class TLSStack {
public:
    void push(const TTLSStruct& item) { tlsArr.push_back(item); }
    TTLSStruct pop();
    const TTLSStruct& peek() const { return tlsArr.empty() ? emptyItem : tlsArr.back(); }
    // The innermost open object, or nullptr: for the state's own updates, so
    // the sentinel is never changed.
    TTLSStruct* innermost() { return tlsArr.empty() ? nullptr : &tlsArr.back(); }
    // The object enclosing the innermost one, or nullptr.
    TTLSStruct* enclosing() { return tlsArr.size() < 2 ? nullptr : &tlsArr[tlsArr.size() - 2]; }
    bool isEmpty() const { return tlsArr.empty(); }
    std::size_t size() const { return tlsArr.size(); }
    void clear() { tlsArr.clear(); }

private:
    std::vector<TTLSStruct> tlsArr;
    TTLSStruct emptyItem;
};

class TTLVInputState {
public:
    bool isAtStartOfTag() const { return fAtStartOfTag; }
    bool isAtStartOfLength() const { return fAtStartOfLength; }
    bool isReadingValue() const { return fReadingValue; }

    // Innermost open object's tag, length and unread value bytes; -1 when
    // no object is open.
    int32_t getTag() const;
    int32_t getLength() const;
    int32_t getValueBytesLeft() const;

    void setTagProcessed(int32_t tag, int32_t byteCount);
    void setLengthProcessed(int32_t length, int32_t byteCount);
    // Reading a value without a length: lets a caller read a run of bare
    // tags (the DG11/DG12 tag lists). Such objects stay open.
    void setDummyLengthProcessed();
    void updateValueBytesProcessed(int32_t n);

    const TLSStack& state() const { return fStack; }
    std::size_t depth() const { return fStack.size(); }

private:
    void setFlags(bool tag, bool length, bool value)
    {
        fAtStartOfTag = tag;
        fAtStartOfLength = length;
        fReadingValue = value;
    }

    bool fAtStartOfTag = true;
    bool fAtStartOfLength = false;
    bool fReadingValue = false;
    TLSStack fStack;
};

}  // namespace sorvane
