#include "chip_reading/tlv/uTLVOutputStreamState.h"

#include <string>
#include <utility>

#include "chip_reading/asn1/Asn1Utils.h"

namespace sorvane {

bool TTLVOutputState::canBeWritten() const
{
    for (const TLVStruct& obj : fState)
        if (!obj.isLengthSet) return false;
    return true;
}

void TTLVOutputState::setTagProcessed(int32_t tag)
{
    if (!fState.empty()) fState.back().write(asn1TagBytes(static_cast<uint32_t>(tag), false));
    fState.emplace_back(tag);
    setFlags(false, true, false);
}

void TTLVOutputState::setLengthProcessed(int32_t length)
{
    if (length < 0) throw ETLVException("Cannot set negative length: " + std::to_string(length));
    if (fState.empty()) throw ETLVException("Cannot write length yet, need to write tag first");
    if (fState.size() >= 2) fState[fState.size() - 2].write(asn1LengthBytes(static_cast<uint32_t>(length)));
    fState.back().setLength(length);
    setFlags(false, false, true);
}

void TTLVOutputState::setDummyLengthProcessed()
{
    setFlags(false, false, true);
}

void TTLVOutputState::updateValueBytesProcessed(std::span<const uint8_t> bytes)
{
    if (fState.empty()) return;
    TTLVByteArray carried;  // the value of an object that just completed
    bool firstCompleted = false;
    for (bool first = true; !fState.empty(); first = false) {
        TLVStruct& cur = fState.back();
        const int64_t left = int64_t{cur.length} - cur.getValueBytesProcessed();
        if (static_cast<int64_t>(bytes.size()) > left)
            throw ETLVException("Cannot process " + std::to_string(bytes.size()) + " bytes. Only " +
                                std::to_string(left) + " bytes left in TLV object");
        cur.write(bytes);
        if (cur.getValueBytesProcessed() != cur.length) {
            if (first) setFlags(false, false, true);
            break;
        }
        if (first) firstCompleted = true;
        carried = std::move(cur.value);
        fState.pop_back();
        bytes = carried;
    }
    if (firstCompleted) setFlags(true, false, false);
}

void TTLVOutputState::updatePreviousLength(int32_t byteCount)
{
    if (fState.empty()) return;
    TLVStruct& cur = fState.back();
    if (cur.isLengthSet && cur.length == byteCount) return;
    cur.setLength(byteCount);
    if (cur.getValueBytesProcessed() != byteCount) return;
    const TTLVByteArray value = std::move(cur.value);
    fState.pop_back();
    updateValueBytesProcessed(asn1LengthBytes(static_cast<uint32_t>(byteCount)));
    updateValueBytesProcessed(value);
    setFlags(true, false, false);
}

}  // namespace sorvane
