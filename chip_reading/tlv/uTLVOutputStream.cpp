#include "chip_reading/tlv/uTLVOutputStream.h"

#include "chip_reading/asn1/Asn1Utils.h"

namespace sorvane {

namespace {

void append(TTLVByteArray& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

void TTLVOutputStream::writeTag(int32_t tag, bool noadjust)
{
    const TTLVByteArray tagBytes = asn1TagBytes(static_cast<uint32_t>(tag), noadjust);
    if (fState.canBeWritten()) append(outputStream, tagBytes);
    fState.setTagProcessed(tag);
}

void TTLVOutputStream::writeLength(int32_t length)
{
    fState.setLengthProcessed(length);  // refuses a negative length first
    if (fState.canBeWritten()) append(outputStream, asn1LengthBytes(static_cast<uint32_t>(length)));
}

void TTLVOutputStream::write(std::span<const uint8_t> bytes)
{
    if (fState.isAtStartOfTag())
        throw ETLVException("Cannot write value bytes yet, need to wrtite tag first.");
    if (fState.isAtStartOfLength()) fState.setDummyLengthProcessed();
    fState.updateValueBytesProcessed(bytes);
    if (fState.canBeWritten()) append(outputStream, bytes);
}

void TTLVOutputStream::write(std::span<const uint8_t> bytes, int32_t offset, int32_t count)
{
    if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) > bytes.size() ||
        static_cast<std::size_t>(count) > bytes.size() - static_cast<std::size_t>(offset))
        throw ETLVException("Cannot write " + std::to_string(count) + " bytes from offset " +
                            std::to_string(offset) + " of " + std::to_string(bytes.size()));
    write(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

void TTLVOutputStream::writeValue(std::span<const uint8_t> value)
{
    if (value.empty()) throw ETLVException("Cannot write empty value");
    if (fState.isAtStartOfTag()) throw ETLVException("Cannot write value bytes yet, need to write tag first");
    const auto size = static_cast<int32_t>(value.size());
    if (fState.isAtStartOfLength()) {
        writeLength(size);
        write(value);
        return;
    }
    write(value);
    // An outermost object whose length was left open kept its value out of
    // the output; once this completes it, the output gets length and value,
    // so it always holds well-formed objects.
    const auto& open = fState.state();
    const bool heldBack = open.size() == 1 && !open.back().isLengthSet;
    const TTLVByteArray held = heldBack ? open.back().value : TTLVByteArray{};
    fState.updatePreviousLength(size);
    if (heldBack && fState.state().empty()) {
        append(outputStream, asn1LengthBytes(static_cast<uint32_t>(held.size())));
        append(outputStream, held);
    }
}

TTLVByteArray wrapDataObject(int32_t tag, std::span<const uint8_t> data)
{
    TTLVOutputStream out;
    out.writeTag(tag, true);
    out.writeLength(static_cast<int32_t>(data.size()));
    out.write(data);
    return out.asBytes();
}

TTLVByteArray unwrapDataObject(int32_t expectedTag, std::span<const uint8_t> data)
{
    if (data.size() <= 2) throw ETLVException("Wrapped data to short");
    TTLVStream in(data);
    if (in.readTag() != expectedTag) throw ETLVException("Unexpected wrapped tag");
    in.readLength();
    return in.readValue();
}

}  // namespace sorvane
