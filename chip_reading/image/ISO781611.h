// Biometric information template group (ISO/IEC 7816-11): a count and that
// many templates, each a CBEFF header and a biometric data block decoded by
// the routine given for the data group's kind of block.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chip_reading/image/CBEFF.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

// A format text of the chip library's errors with its first two "%d"
// places filled with p1, then p2.
std::string fillNumbers(std::string_view format, int32_t p1, int32_t p2);

// A malformed template. msg is a format text whose "%d" places take p1, then
// p2, in decimal; the message carries the filled-in text, since it reaches
// the read's result as it is. fP1 is the expected or offending value, fP2 the
// value found or 0.
class EISO781611Exception : public EChipDataError {
public:
    EISO781611Exception(const std::string& msg, int32_t p1, int32_t p2);
    int32_t fP1;
    int32_t fP2;
};

using TCBEFFInfoList = std::vector<std::unique_ptr<TCBEFFINFO>>;

class TISO781611 {
public:
    explicit TISO781611(TBitDecoder decoder) : bitDecoder(std::move(decoder)) {}

    // Decodes the group from where the stream stands; raises
    // EISO781611Exception at the first mismatch, and what the stream raises.
    TCBEFFInfoList doDecode(TTLVStream& tlvStream);
    // The same, appending to result as it goes, so the entries decoded
    // before an exception stay with the caller.
    void doDecode(TTLVStream& tlvStream, TCBEFFInfoList& result);

    TBitDecoder bitDecoder;
};

}  // namespace sorvane
