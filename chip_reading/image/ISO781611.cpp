/*
 * Decodes a biometric information template group. The group has outer tag 7F61 and a one-byte
 * count under tag 02. Each template has tag 7F60, a biometric header under A1 collected into a
 * TStandardBioHeader, and a data block under 5F2E or 7F2E that is handed to bitDecoder. Each
 * decoded block is wrapped in a TSimpleCBEFFInfo and appended to the caller's list at once, so a
 * later failure leaves the earlier entries in place. EISO781611Exception builds its message with
 * fillNumbers.
 */
#include "chip_reading/image/ISO781611.h"

#include <string>
#include <string_view>

#include "chip_reading/asn1/Asn1Utils.h"
#include "chip_reading/lds/uTagLDSFile.h"

namespace sorvane {

namespace {

constexpr int32_t kTagBitGroup = 0x7F61;
constexpr int32_t kTagCount = 0x02;
constexpr int32_t kTagBitTemplate = 0x7F60;
constexpr int32_t kTagSecureMessagingTemplate = 0x7D;
constexpr int32_t kTagBioHeader = 0xA1;
constexpr int32_t kTagBdb = 0x5F2E;
constexpr int32_t kTagBdbConstructed = 0x7F2E;

void readHeader(TTLVStream& s, int32_t length, TStandardBioHeader& header)
{
    // Each pass reads a whole element or raises at the end of the data.
    int64_t sum = 0;
    while (sum < length) {
        const int32_t tag = s.readTag();
        const int32_t len = readLDSLength(s);
        TTLVByteArray value = s.readValue();
        // sum adds up each element's encoded size, so the loop stops once the declared header
        // length is covered. For example, a length of 7 with 80 02 xx xx (4 bytes) and then 81 01
        // xx (3 bytes) stops after the second element.
        sum += asn1TagSize(static_cast<uint32_t>(tag)) + asn1LengthSize(static_cast<uint32_t>(len)) + len;
        // A repeated tag overwrites the earlier value.
        header.fElements[tag] = std::move(value);
    }
}

}  // namespace

std::string fillNumbers(std::string_view format, int32_t p1, int32_t p2)
{
    const int32_t numbers[] = {p1, p2};
    std::string text;
    std::size_t used = 0;
    std::size_t pos = 0;
    // Only the first two %d places are filled; any later ones stay as text. For example, "expected
    // %d, got %d" with 0x7F61 and 2 gives "expected 32609, got 2".
    for (std::size_t at; used < 2 && (at = format.find("%d", pos)) != std::string_view::npos; pos = at + 2)
        text.append(format.substr(pos, at - pos)).append(std::to_string(numbers[used++]));
    // Appends the rest of the format after the last filled place, or all of it when there is no
    // %d.
    return text.append(format.substr(pos));
}

EISO781611Exception::EISO781611Exception(const std::string& msg, int32_t p1, int32_t p2)
    : EChipDataError(fillNumbers(msg, p1, p2)), fP1(p1), fP2(p2)
{
}

TCBEFFInfoList TISO781611::doDecode(TTLVStream& tlvStream)
{
    // Entries decoded before an exception are lost together with result; the list overload keeps
    // them.
    TCBEFFInfoList result;
    doDecode(tlvStream, result);
    return result;
}

void TISO781611::doDecode(TTLVStream& tlvStream, TCBEFFInfoList& result)
{
    int32_t tag = tlvStream.readTag();
    if (tag != kTagBitGroup)
        throw EISO781611Exception("Tags Do not Match, expected %d, got %d", kTagBitGroup, tag);
    // The group and template lengths are read but not checked; each template is walked through its
    // own contents.
    readLDSLength(tlvStream);

    tag = tlvStream.readTag();
    if (tag != kTagCount) throw EISO781611Exception("Tags Do not Match, expected %d, got %d", kTagCount, tag);
    const int32_t countLength = readLDSLength(tlvStream);
    if (countLength != 1) throw EISO781611Exception("Expected bitlength %d, got %d", 1, countLength);
    // For example, 02 01 03 gives three templates.
    const int32_t count = tlvStream.readValue().at(0);

    for (int32_t i = 0; i < count; ++i) {
        tag = tlvStream.readTag();
        if (tag != kTagBitTemplate)
            throw EISO781611Exception("Tags do not match, expected %d, but got %d", kTagBitTemplate, tag);
        readLDSLength(tlvStream);

        const int32_t headerTag = tlvStream.readTag();
        const int32_t headerLength = readLDSLength(tlvStream);
        // Tag 7D is tested first so that it gets its own message before the general template
        // check.
        if (headerTag == kTagSecureMessagingTemplate)
            throw EISO781611Exception("Unsupported SMT Template: %d", kTagSecureMessagingTemplate, 0);
        // Tags such as A1 or A2 pass this test; any of them other than A1 is then rejected by the
        // exact check below.
        if ((headerTag & 0xA0) != 0xA0)
            throw EISO781611Exception("Unsupported Template Tag: %d", headerTag, 0);
        if (headerTag != kTagBioHeader)
            throw EISO781611Exception("Bio Header Tag mismatch Expected %d , got %d", kTagBioHeader,
                                      headerTag);
        TStandardBioHeader header;
        readHeader(tlvStream, headerLength, header);

        tag = tlvStream.readTag();
        if (tag != kTagBdb && tag != kTagBdbConstructed)
            throw EISO781611Exception("Bio Datablock tags mismatch, expected BDB or BDBC , got %d", tag, 0);
        const int32_t blockLength = readLDSLength(tlvStream);
        std::unique_ptr<TBIODataBlock> block;
        // Without a decoder, or when the decoder returns none, the template adds no entry, so the
        // result can hold fewer entries than the count.
        if (bitDecoder) block = bitDecoder(tlvStream, header, blockLength, i);
        if (block) result.push_back(std::make_unique<TSimpleCBEFFInfo<TBIODataBlock>>(std::move(block)));
    }
}

}  // namespace sorvane
