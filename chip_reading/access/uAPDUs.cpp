/*
 * Builds ISO 7816-4 short command APDUs from fields or by parsing encoded bytes, encodes them
 * back, and splits response bytes into data and status word. Command data and expected length
 * always pass the short-APDU limits on the way in, so AsData never has to cut anything. size,
 * AsString, AsHexString and toString all follow the same Lc/Le rules as AsData. instructionName
 * supplies the label that toString puts before the hex.
 */
#include "chip_reading/access/uAPDUs.h"

#include <algorithm>
#include <limits>

#include "chip_reading/access/MrtdConsts.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

TISO7816APDU::TISO7816APDU(uint8_t iClass, uint8_t iCode, uint8_t p1, uint8_t p2,
                           std::span<const uint8_t> aData, int32_t le, bool forceLE)
    : insClass(iClass), insCode(iCode), par1(p1), par2(p2), fForceLE(forceLE)
{
    // Either setter can throw EAPDUError, so no object is built with a data field or Le that
    // cannot be encoded.
    setData(aData);
    setExpLen(le);
}

TISO7816APDU::TISO7816APDU(std::span<const uint8_t> raw, bool forceLE) : fForceLE(forceLE)
{
    uint8_t* header[] = {&insClass, &insCode, &par1, &par2};
    for (std::size_t i = 0; i < 4 && i < raw.size(); ++i) *header[i] = raw[i];
    std::size_t pos = 4;
    if (raw.size() > 4) {
        // Lc is believed only as far as the bytes go.
        const std::size_t lc = std::min<std::size_t>(raw[4], raw.size() - 5);
        setData(raw.subspan(5, lc));
        pos = 5 + lc;
    }
    uint64_t le = 0;
    // The remaining bytes form Le big-endian: 01 00 gives 256, a lone 00 gives 0, and 02 00 gives
    // 512, which throws below.
    for (; pos < raw.size(); ++pos) {
        le = le * 256 + raw[pos];
        // Stopping once past the int32 range keeps a long tail of bytes from overflowing le; any
        // such value is rejected below.
        if (le > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) break;
    }
    if (le > static_cast<uint64_t>(kMaxShortExpectedLength))
        throw EAPDUError("expected length " + std::to_string(le) + " needs an extended APDU");
    fExpLen = static_cast<int32_t>(le);
}

void TISO7816APDU::setData(std::span<const uint8_t> aData)
{
    if (aData.size() > kMaxShortCommandData)
        throw EAPDUError("command data of " + std::to_string(aData.size()) + " bytes needs an extended APDU");
    fData.assign(aData.begin(), aData.end());
}

void TISO7816APDU::setExpLen(int32_t le)
{
    if (le < 0 || le > kMaxShortExpectedLength)
        throw EAPDUError("expected length " + std::to_string(le) + " is not a short Le");
    fExpLen = le;
}

TAPDUBytes TISO7816APDU::AsData() const
{
    TAPDUBytes out{insClass, insCode, par1, par2};
    if (!fData.empty()) {
        out.push_back(static_cast<uint8_t>(fData.size()));
        out.insert(out.end(), fData.begin(), fData.end());
    }
    // 256 & 0xFF writes 00. With an expected length of 0 and forceLE set, 00 is written as well.
    if (fExpLen > 0 || fForceLE) out.push_back(static_cast<uint8_t>(fExpLen & 0xFF));  // 256 -> 00
    return out;
}

std::string TISO7816APDU::AsString() const
{
    const TAPDUBytes bytes = AsData();
    // Bytes map to chars one for one, so the string is binary and may hold NULs.
    return std::string(bytes.begin(), bytes.end());
}

std::string TISO7816APDU::AsHexString() const
{
    return hexDump(AsData());
}

std::size_t TISO7816APDU::size() const
{
    // Counts the parts AsData writes without building them: 3 data bytes with Le 256 give 4 + 1 +
    // 3 + 1 = 9.
    return 4 + (fData.empty() ? 0 : 1 + fData.size()) + ((fExpLen > 0 || fForceLE) ? 1 : 0);
}

std::string TISO7816APDU::toString() const
{
    return instructionName(insCode) + AsHexString();
}

TResponseAPDU::TResponseAPDU(TAPDUBytes aData, uint8_t aSw1, uint8_t aSw2)
    : data(std::move(aData)), sw1(aSw1), sw2(aSw2)
{
}

TResponseAPDU::TResponseAPDU(std::span<const uint8_t> raw)
{
    if (raw.size() < 2) return;
    // Example: 6A 82 90 00 gives data 6A 82 with SW 90 00; exactly two bytes give empty data.
    data.assign(raw.begin(), raw.end() - 2);
    sw1 = raw[raw.size() - 2];
    sw2 = raw[raw.size() - 1];
}

TAPDUBytes TResponseAPDU::asData() const
{
    TAPDUBytes out = data;
    out.push_back(sw1);
    out.push_back(sw2);
    return out;
}

std::string TResponseAPDU::toString() const
{
    return describeStatusWord(sw1, sw2) + " - " + hexDump(data) + byteHexDigits(sw1) + byteHexDigits(sw2);
}

std::string instructionName(uint8_t ins)
{
    // Every name is padded to 15 characters so the hex that toString appends lines up.
    switch (ins) {
        case 0x20:
            return "VERIFY CHV     ";
        case 0x22:
            return "MSE SET AT     ";
        case 0x24:
            return "CHANGE CHV     ";
        case 0x82:
            return "MUTUAL AUTH    ";
        case 0x84:
            return "ASK RANDOM     ";
        case 0x88:
            return "INTERNAL AUTH  ";
        case 0xA4:
            return "SELECT FILE    ";
        case 0xB0:
            return "READ BINARY    ";
        case 0xB2:
            return "READ RECORD    ";
        case 0xC0:
            return "GET RESPONSE   ";
        case 0xD6:
            return "UPDATE BINARY  ";
        case 0xDC:
            return "UPDATE RECORD  ";
        case 0xF2:
            return "GET STATUS     ";
        default:
            return "UNKNOWN COMMAND";
    }
}

}  // namespace sorvane
