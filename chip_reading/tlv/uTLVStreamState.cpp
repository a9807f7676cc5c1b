/*
 * Keeps the TLV reader's nesting stack in step with the bytes consumed. A tag pushes a new open
 * object and credits its bytes to the enclosing one, and a length fills in the top object. Value
 * bytes are credited to the innermost object until it is full; it is then popped and its length
 * credited outward. The three flags record whether a tag, a length or value bytes come next.
 */
#include "chip_reading/tlv/uTLVStreamState.h"

namespace sorvane {

void TTLSStruct::updateVBytesRead(int32_t n)
{
    // Summed in 64 bits so that, for example, 2147483000 + 1000 caps at kTLVLengthUnknown instead
    // of wrapping negative.
    const int64_t sum = int64_t{valueBytesRead} + n;
    valueBytesRead = sum > kTLVLengthUnknown ? kTLVLengthUnknown : static_cast<int32_t>(sum);
}

TTLSStruct TLSStack::pop()
{
    if (tlsArr.empty()) return emptyItem;
    TTLSStruct top = tlsArr.back();
    tlsArr.pop_back();
    return top;
}

int32_t TTLVInputState::getTag() const
{
    return fStack.isEmpty() ? -1 : fStack.peek().tag;
}

int32_t TTLVInputState::getLength() const
{
    return fStack.isEmpty() ? -1 : fStack.peek().length;
}

int32_t TTLVInputState::getValueBytesLeft() const
{
    if (fStack.isEmpty()) return -1;
    const TTLSStruct& top = fStack.peek();
    return top.length - top.valueBytesRead;
}

void TTLVInputState::setTagProcessed(int32_t tag, int32_t byteCount)
{
    // The tag bytes lie inside the value of the object that was innermost, so that object is
    // credited before the new one is pushed.
    if (TTLSStruct* parent = fStack.innermost()) parent->updateVBytesRead(byteCount);
    fStack.push(TTLSStruct(tag));
    setFlags(false, true, false);
}

void TTLVInputState::setLengthProcessed(int32_t length, int32_t byteCount)
{
    TTLSStruct* obj = fStack.innermost();
    if (!obj) return;
    obj->length = length;
    // The parent is credited, not the object whose length this is, because the length bytes lie
    // inside the parent's value.
    if (TTLSStruct* parent = fStack.enclosing()) parent->updateVBytesRead(byteCount);
    setFlags(false, false, true);
}

void TTLVInputState::setDummyLengthProcessed()
{
    setFlags(false, false, true);
}

void TTLVInputState::updateValueBytesProcessed(int32_t n)
{
    TTLSStruct* cur = fStack.innermost();
    // Negative credits and credits larger than what is left are ignored, so valueBytesRead never
    // passes length.
    if (!cur || n < 0 || n > cur->length - cur->valueBytesRead) return;
    cur->updateVBytesRead(n);
    if (cur->valueBytesRead != cur->length) {
        setFlags(false, false, true);
        return;
    }
    // The object is complete: credit each enclosing object with the
    // completed object's length, closing those that fill up in turn.
    int32_t completed = fStack.pop().length;
    while (TTLSStruct* parent = fStack.innermost()) {
        // Example: parent length 9 with 4 read (2 earlier bytes plus the child's tag and length),
        // child length 5 completes; 4 + 5 = 9 closes the parent too.
        if (completed > parent->length - parent->valueBytesRead) break;
        parent->updateVBytesRead(completed);
        if (parent->valueBytesRead != parent->length) break;
        completed = fStack.pop().length;
    }
    setFlags(true, false, false);
}

}  // namespace sorvane
