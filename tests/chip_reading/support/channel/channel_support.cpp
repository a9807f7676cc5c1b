/*
 * Provides the channel test aids: hex conversion between script text and bytes, a transport that
 * replays a queued script of answers and records every command, a passport file map built from
 * fixtures, a random source that replays fixed bytes, and the two selection commands of the
 * channel-only reader. ScriptedTransport steps must be added in the order the reader will send its
 * commands. Each command takes the front step while any remain.
 */
#include "channel_support.h"

#include "lds_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace channel_test {

Bytes hex(const std::string& text)
{
    // Blanks anywhere are dropped before pairing, so "6F 00" and "6F00" give the same two bytes.
    // An odd digit count left after that throws rather than guessing where a digit is missing.
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2 != 0) throw std::invalid_argument("odd hex text");
    Bytes out;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Each byte becomes two upper-case digits, high nibble first, so 0x0C gives "0C". The scripted
// transport records and compares commands in this form.
std::string toHex(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

sorvane::TCardAnswer ScriptedTransport::SendPduToCard(std::span<const uint8_t> command, sorvane::TWaitLimit)
{
    const std::string text = toHex(command);
    fSent.push_back(text);
    // With the script used up, the test is marked failed but a fixed answer is still returned, so
    // the call completes.
    if (fSteps.empty()) {
        ADD_FAILURE() << "unscripted command " << text;
        return hex("6F00");
    }
    Step step = fSteps.front();
    fSteps.pop_front();
    // Both sides pass through hex and toHex, so an expectation written in lower case or with
    // blanks still matches the recorded upper-case text. The message gives the 1-based command
    // number.
    if (!step.expect.empty()) {
        EXPECT_EQ(toHex(hex(step.expect)), text) << "command " << fSent.size();
    }
    return hex(step.answer);
}

std::map<uint16_t, Bytes> passportFiles(std::size_t dg2Size, std::size_t sodSize)
{
    return {
        {0x011E, hex(appendix_d::kEfCom)},
        {0x0101,
         testchip::lds::dg1(
             "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10")},
        {0x0102, testchip::lds::sizedFile(0x75, dg2Size)},
        {0x011D, testchip::lds::sizedFile(0x77, sodSize)},
    };
}

sorvane::TRandomSource fixedRandom(Bytes bytes)
{
    // The pool sits behind a shared pointer so every copy of the returned function draws from the
    // same queue. A request larger than what is left throws before any byte is taken.
    auto pool = std::make_shared<std::deque<uint8_t>>(bytes.begin(), bytes.end());
    return [pool](std::span<uint8_t> out) {
        if (pool->size() < out.size()) throw std::runtime_error("fixed random source ran dry");
        for (uint8_t& b : out) {
            b = pool->front();
            pool->pop_front();
        }
    };
}

sorvane::TISO7816APDU ChannelReader::appSelectAPDU() const
{
    const Bytes aid = hex("A0000002471001");
    return sorvane::TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, aid);
}

sorvane::TISO7816APDU ChannelReader::masterFileApdu() const
{
    return sorvane::TISO7816APDU(0x00, 0xA4, 0x00, 0x0C);
}

}  // namespace channel_test
