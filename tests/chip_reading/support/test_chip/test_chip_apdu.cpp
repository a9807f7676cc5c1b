#include "test_chip_apdu.h"

#include <stdexcept>

namespace testchip {

Bytes Answer::encode() const
{
    Bytes out = data;
    out.push_back(static_cast<uint8_t>(sw >> 8));
    out.push_back(static_cast<uint8_t>(sw));
    return out;
}

std::optional<Command> parseCommand(ByteView apdu)
{
    if (apdu.size() < 4) return std::nullopt;
    Command c{apdu[0], apdu[1], apdu[2], apdu[3], {}, std::nullopt};
    const ByteView body = apdu.subspan(4);
    if (body.empty()) return c;
    if (body.size() == 1) {
        c.ne = body[0] == 0 ? 256 : body[0];
        return c;
    }
    if (body[0] != 0) {  // short Lc
        const std::size_t lc = body[0];
        if (body.size() == 1 + lc) {
        } else if (body.size() == 2 + lc) {
            c.ne = body[1 + lc] == 0 ? 256 : body[1 + lc];
        } else {
            return std::nullopt;
        }
        c.data.assign(body.begin() + 1, body.begin() + 1 + static_cast<std::ptrdiff_t>(lc));
        return c;
    }
    if (body.size() == 3) {  // extended Le only
        const std::size_t le = (std::size_t{body[1]} << 8) | body[2];
        c.ne = le == 0 ? 65536 : le;
        return c;
    }
    if (body.size() < 3) return std::nullopt;
    const std::size_t lc = (std::size_t{body[1]} << 8) | body[2];
    if (lc == 0) return std::nullopt;
    if (body.size() == 3 + lc) {
    } else if (body.size() == 5 + lc) {
        const std::size_t le = (std::size_t{body[3 + lc]} << 8) | body[4 + lc];
        c.ne = le == 0 ? 65536 : le;
    } else {
        return std::nullopt;
    }
    c.data.assign(body.begin() + 3, body.begin() + 3 + static_cast<std::ptrdiff_t>(lc));
    return c;
}

std::string toHex(ByteView bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 0x0F]);
    }
    return s;
}

Bytes fromHex(const std::string& hex)
{
    Bytes out;
    int high = -1;
    for (char ch : hex) {
        if (ch == ' ') continue;
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            throw std::invalid_argument("fromHex: not a hex digit");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("fromHex: odd number of digits");
    return out;
}

}  // namespace testchip
