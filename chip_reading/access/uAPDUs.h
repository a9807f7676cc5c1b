// ISO/IEC 7816-4 command and response APDUs as values. Only short APDUs
// exist in this library: command data of at most 255 bytes and an expected
// length of at most 256 (written as the short Le 00).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane {

using TAPDUBytes = std::vector<uint8_t>;

// A command that cannot be written as a short APDU.
class EAPDUError : public std::length_error {
public:
    explicit EAPDUError(const std::string& msg) : std::length_error(msg) {}
};

inline constexpr std::size_t kMaxShortCommandData = 255;
inline constexpr int32_t kMaxShortExpectedLength = 256;

class TISO7816APDU {
public:
    // Data over 255 bytes, or an expected length outside 0..256, raises
    // EAPDUError: it could not be encoded without cutting it.
    TISO7816APDU(uint8_t iClass, uint8_t iCode, uint8_t p1, uint8_t p2, std::span<const uint8_t> aData = {},
                 int32_t le = 0, bool forceLE = false);
    // Parses encoded bytes: the header as far as present; a fifth byte is Lc
    // and at most the Lc bytes present are data; every byte after the data
    // adds to the expected length, most significant first. The raw form is
    // checked as the other constructor checks its arguments.
    TISO7816APDU(std::span<const uint8_t> raw, bool forceLE);

    uint8_t insClass = 0;
    uint8_t insCode = 0;
    uint8_t par1 = 0;
    uint8_t par2 = 0;

    const TAPDUBytes& data() const { return fData; }
    void setData(std::span<const uint8_t> aData);
    int32_t expLen() const { return fExpLen; }
    void setExpLen(int32_t le);
    bool forceLE() const { return fForceLE; }
    bool hasData() const { return !fData.empty(); }

    // CLA INS P1 P2 [Lc data] [Le]; an expected length of 256 is Le 00, an
    // expected length of 0 writes Le 00 only when forced.
    TAPDUBytes AsData() const;
    std::string AsString() const;
    std::string AsHexString() const;
    std::size_t size() const;
    // The instruction's 15-character name followed by AsHexString.
    std::string toString() const;

private:
    TAPDUBytes fData;
    int32_t fExpLen = 0;
    bool fForceLE = false;
};

class TResponseAPDU {
public:
    TResponseAPDU(TAPDUBytes aData, uint8_t aSw1, uint8_t aSw2);
    // The last two bytes are the status word; with fewer than two bytes the
    // data is empty and the status word 00 00.
    explicit TResponseAPDU(std::span<const uint8_t> raw);

    TAPDUBytes data;
    uint8_t sw1 = 0;
    uint8_t sw2 = 0;

    bool isOK() const { return sw1 == 0x90 && sw2 == 0x00; }
    TAPDUBytes asData() const;
    // Status-word text, " - ", data in hex, SW1 SW2 in hex.
    std::string toString() const;
};

// The 15-character names of the instructions, "UNKNOWN COMMAND" otherwise.
std::string instructionName(uint8_t ins);

}  // namespace sorvane
