// Command APDUs as the chip receives them (ISO/IEC 7816-4 cases 1 to 4, short
// and extended length) and the chip's answer before any secure messaging.
#pragma once

#include "test_chip_crypto.h"

#include <cstdint>
#include <optional>
#include <string>

namespace testchip {

struct Command {
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    Bytes data;
    // Ne: absent when the command has no Le field; a short Le of 00 is 256,
    // an extended Le of 00 00 is 65536.
    std::optional<std::size_t> ne;
};

struct Answer {
    Bytes data;
    uint16_t sw = 0x9000;

    Bytes encode() const;
};

// Parses an encoded command; nullopt when the bytes fit none of the cases
// (for example an Lc that promises more bytes than are present).
std::optional<Command> parseCommand(ByteView apdu);

inline Answer status(uint16_t sw)
{
    return Answer{{}, sw};
}

std::string toHex(ByteView bytes);
Bytes fromHex(const std::string& hex);  // ignores spaces

}  // namespace testchip
