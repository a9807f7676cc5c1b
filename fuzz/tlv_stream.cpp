// Drives the TLV input stream with a script of calls taken from the input,
// over data taken from the input: only ETLVException may come out, and the
// stream's invariants must hold after every call.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chip_reading/tlv/uTLVOutputStream.h"
#include "chip_reading/tlv/uTLVStream.h"

using namespace sorvane;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

void checkInvariants(const TTLVStream& s)
{
    const TTLVInputState& st = s.State();
    check(int(st.isAtStartOfTag()) + int(st.isAtStartOfLength()) + int(st.isReadingValue()) == 1);
    check(s.bytesAvailable() >= 0);
    check(s.directStream().position() <= s.directStream().size());
    check(st.depth() <= kTLVMaxNesting);
}

// A decoder's walk: every object, into constructed values.
void walk(const std::vector<uint8_t>& data)
{
    TTLVStream s(data);
    try {
        while (s.bytesAvailable() > 0) {
            const int32_t tag = s.readTag();
            const int32_t length = s.readLength();
            check(length >= 0 && length <= s.bytesAvailable());
            if (!isConstructedTag(tag)) {
                const TTLVByteArray v = s.readValue();
                check(static_cast<int32_t>(v.size()) == length);
            }
            checkInvariants(s);
        }
    } catch (const ETLVException&) {
    }
    checkInvariants(s);
}

void script(FuzzedDataProvider& fdp, TTLVStream& s, int depth)
{
    while (fdp.remaining_bytes() > 0) {
        const int before = s.bytesAvailable();
        try {
            switch (fdp.ConsumeIntegralInRange<int>(0, 13)) {
                case 0:
                    s.readTag();
                    break;
                case 1: {
                    const int32_t n = s.readLength();
                    check(n >= 0 && n <= s.bytesAvailable());
                    break;
                }
                case 2: {
                    const int32_t n = s.State().getLength();
                    const TTLVByteArray v = s.readValue();
                    check(static_cast<int32_t>(v.size()) == n);
                    break;
                }
                case 3:
                    check(s.skipValue() >= 0);
                    break;
                case 4:
                    check(s.skip(fdp.ConsumeIntegral<int32_t>()) >= 0);
                    break;
                case 5: {
                    const int32_t n = fdp.ConsumeIntegral<int32_t>();
                    check(static_cast<int>(s.RawRead(n).size()) <= std::max(n, 0));
                    break;
                }
                case 6:
                    s.readByte();
                    break;
                case 7:
                    s.readInt16();
                    break;
                case 8:
                    s.readInt32();
                    break;
                case 9:
                    s.skipToTag(fdp.ConsumeIntegral<int32_t>());
                    break;
                case 10:
                    s.State().setDummyLengthProcessed();
                    break;
                case 11: {
                    auto part = s.split(fdp.ConsumeIntegral<int32_t>());
                    checkInvariants(*part);
                    if (depth < 4) script(fdp, *part, depth + 1);
                    break;
                }
                case 12:
                    (void)hexDump(s.RawRead(fdp.ConsumeIntegralInRange<int32_t>(0, 64)), fdp.ConsumeBool(),
                                  fdp.ConsumeIntegral<int32_t>());
                    break;
                case 13:
                    return;
            }
        } catch (const ETLVException&) {
        }
        check(s.bytesAvailable() <= before);
        checkInvariants(s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> all(data, data + size);
    walk(all);

    uint16_t lengthSize = 0;
    const int32_t berLength = decodeBerLength(all, lengthSize);
    check(lengthSize <= 3 && berLength >= 0 && berLength <= 0xFFFF);
    check(lengthSize != 0 || berLength == 0);

    // The value of a data object that unwraps must wrap back into a prefix
    // that reads the same.
    try {
        TTLVStream probe(all);
        const int32_t tag = probe.readTag();
        const TTLVByteArray value = unwrapDataObject(tag, all);
        const TTLVByteArray again = unwrapDataObject(tag, wrapDataObject(tag, value));
        check(again == value || value.empty());
    } catch (const ETLVException&) {
    }

    // First half of the input: the data; the rest: the calls to make on it.
    FuzzedDataProvider fdp(data, size);
    const std::vector<uint8_t> streamData =
        fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, size));
    TTLVStream s(streamData);
    script(fdp, s, 0);
    return 0;
}
