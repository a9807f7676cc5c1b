// Command and response APDUs and the status-word texts.
#include <gtest/gtest.h>

#include "channel_support.h"
#include "chip_reading/access/MrtdConsts.h"
#include "chip_reading/access/uAPDUs.h"

using namespace sorvane;
using channel_test::Bytes;
using channel_test::hex;
using channel_test::toHex;

// Each APDU is encoded with AsData and compared with its expected hex, and size() must always
// equal the encoded length. For example, "header only" gives four bytes, and the forced Le adds
// one 00 byte.
TEST(CommandApdu, EncodesShortForms)
{
    struct Case {
        const char* what;
        TISO7816APDU apdu;
        const char* wire;
    };
    // Le 256 encodes as a single 00 byte, which is the short form's value for 256, while Le 255
    // encodes as FF.
    const Case cases[] = {
        {"header only", TISO7816APDU(0x00, 0xB0, 0x00, 0x00), "00B00000"},
        {"forced Le", TISO7816APDU(0x00, 0xB0, 0x00, 0x00, {}, 0, true), "00B0000000"},
        {"data and Le", TISO7816APDU(0x00, 0x88, 0x00, 0x00, hex("0102030405060708"), 8),
         "00880000080102030405060708"
         "08"},
        {"SELECT EF.COM", TISO7816APDU(0x00, 0xA4, 0x02, 0x0C, hex("011E")), "00A4020C02011E"},
        {"READ BINARY 18 at 4", TISO7816APDU(0x00, 0xB0, 0x00, 0x04, {}, 0x12), "00B0000412"},
        {"Le 256 is the short 00", TISO7816APDU(0x00, 0x88, 0x00, 0x00, hex("0102030405060708"), 256),
         "00880000080102030405060708"
         "00"},
        {"Le 255", TISO7816APDU(0x00, 0xB0, 0x00, 0x00, {}, 255), "00B00000FF"},
        {"255 data bytes", TISO7816APDU(0x00, 0xD6, 0x00, 0x00, Bytes(255, 0xAB)), nullptr},
    };
    for (const Case& c : cases) {
        const Bytes wire = c.apdu.AsData();
        // A null wire skips the byte comparison. The 255-byte case is checked only by size: 4
        // header bytes, 1 Lc byte and 255 data bytes make 260, as the line after the loop asserts.
        if (c.wire) {
            EXPECT_EQ(c.wire, toHex(wire)) << c.what;
        }
        EXPECT_EQ(wire.size(), c.apdu.size()) << c.what;
    }
    EXPECT_EQ(260u, TISO7816APDU(0x00, 0xD6, 0x00, 0x00, Bytes(255, 0xAB)).size());
}

// Lc and Le each have one byte here, so 256 data bytes, Le 257 and Le -1 throw EAPDUError, while
// Le 256 is accepted by the test above.
TEST(CommandApdu, RefusesWhatAShortApduCannotCarry)
{
    EXPECT_THROW(TISO7816APDU(0x00, 0xD6, 0x00, 0x00, Bytes(256, 0)), EAPDUError);
    EXPECT_THROW(TISO7816APDU(0x00, 0xB0, 0x00, 0x00, {}, 257), EAPDUError);
    EXPECT_THROW(TISO7816APDU(0x00, 0xB0, 0x00, 0x00, {}, -1), EAPDUError);
    TISO7816APDU apdu(0x00, 0xB0, 0x00, 0x00);
    EXPECT_THROW(apdu.setData(Bytes(300, 0)), EAPDUError);
    // A refused setData leaves the data the APDU already had, which is empty here.
    EXPECT_TRUE(apdu.data().empty());
}

TEST(CommandApdu, ParsesRawBytesWithinWhatIsPresent)
{
    struct Case {
        const char* raw;
        bool force;
        const char* data;
        int32_t expLen;
        const char* wire;
    };
    // "00B00000000004" is traced as the header, an Lc of 00, and the tail 0004 read as Le 4. It
    // encodes again as the short "00B0000004".
    const Case cases[] = {
        // A zero Lc and a two-byte tail: the first READ BINARY of a file.
        {"00B00000000004", false, "", 4, "00B0000004"},
        {"00A4020C02011E", false, "011E", 0, "00A4020C02011E"},
        // Lc claims more than is there: only the bytes present are data.
        {"00A4020C05011E", false, "011E", 0, "00A4020C02011E"},
        {"0CB000000D9701048E08ED6705417E96BA5500", true, "9701048E08ED6705417E96BA55", 0,
         "0CB000000D9701048E08ED6705417E96BA5500"},
        {"00B0", false, "", 0, "00B00000"},
        {"00B000000001", false, "", 1, "00B0000001"},
    };
    for (const Case& c : cases) {
        const TISO7816APDU apdu(hex(c.raw), c.force);
        EXPECT_EQ(c.data, toHex(apdu.data())) << c.raw;
        EXPECT_EQ(c.expLen, apdu.expLen()) << c.raw;
        // Encoding again normalises what was parsed: the Lc 05 with two bytes present comes out as
        // 02, and "00B0" gains zero P1 and P2. With force set, the trailing 00 is kept even though
        // expLen reads 0.
        EXPECT_EQ(c.wire, toHex(apdu.AsData())) << c.raw;
    }
    // A tail that would be an extended Le, or overflow, is refused.
    EXPECT_THROW(TISO7816APDU(hex("00B00000000101"), false), EAPDUError);
    // A long tail of FF bytes must be refused rather than overflow the length it is read into.
    EXPECT_THROW(TISO7816APDU(hex("00B0000000FFFFFFFFFFFFFFFFFF"), false), EAPDUError);
}

TEST(CommandApdu, NamesItsInstruction)
{
    // Names are padded to 15 characters, and an instruction outside the list, such as 0xB1, gives
    // "UNKNOWN COMMAND".
    const std::pair<uint8_t, const char*> names[] = {
        {0x20, "VERIFY CHV     "}, {0x22, "MSE SET AT     "}, {0x24, "CHANGE CHV     "},
        {0x82, "MUTUAL AUTH    "}, {0x84, "ASK RANDOM     "}, {0x88, "INTERNAL AUTH  "},
        {0xA4, "SELECT FILE    "}, {0xB0, "READ BINARY    "}, {0xB2, "READ RECORD    "},
        {0xC0, "GET RESPONSE   "}, {0xD6, "UPDATE BINARY  "}, {0xDC, "UPDATE RECORD  "},
        {0xF2, "GET STATUS     "}, {0xB1, "UNKNOWN COMMAND"},
    };
    for (const auto& [ins, name] : names) EXPECT_EQ(name, instructionName(ins));
    // toString joins the padded name with the lowercase hex of the encoded bytes.
    EXPECT_EQ("SELECT FILE    00a4020c02011e", TISO7816APDU(0x00, 0xA4, 0x02, 0x0C, hex("011E")).toString());
}

TEST(ResponseApdu, SplitsDataAndStatusWord)
{
    // The last two bytes are SW1 and SW2. With fewer than two bytes both stay zero and isOK is
    // false. Of these cases only 9000 is OK; 6110 is not.
    struct Case {
        Bytes raw;
        const char* data;
        uint8_t sw1, sw2;
        bool ok;
    };
    const Case cases[] = {
        {hex("9000"), "", 0x90, 0x00, true},  {hex("60145F019000"), "60145F01", 0x90, 0x00, true},
        {hex("90"), "", 0x00, 0x00, false},   {{}, "", 0x00, 0x00, false},
        {{'c', 'c'}, "", 0x63, 0x63, false},  // what the connector answers after five failures
        {hex("6110"), "", 0x61, 0x10, false},
    };
    for (const Case& c : cases) {
        const TResponseAPDU r(c.raw);
        EXPECT_EQ(c.data, toHex(r.data));
        EXPECT_EQ(c.sw1, r.sw1);
        EXPECT_EQ(c.sw2, r.sw2);
        EXPECT_EQ(c.ok, r.isOK());
        // The round trip through asData is checked only when both status bytes were present,
        // because shorter input cannot be rebuilt.
        if (c.raw.size() >= 2) {
            EXPECT_EQ(toHex(c.raw), toHex(r.asData()));
        }
    }
    EXPECT_EQ("File not found - 01026a82", TResponseAPDU(hex("01026A82")).toString());
}

TEST(StatusWords, DescribeEveryFamily)
{
    const struct {
        uint8_t sw1, sw2;
        const char* text;
    } cases[] = {
        {0x61, 0x10,
         "SW2 indicates the number of response bytes still available - (16 bytes still available)"},
        {0x6C, 0x04, "Wrong length Le: SW2 indicates the exact length - (exact length :4)"},
        {0x64, 0x12, "State of non-volatile memory unchanged (SW2=00, other values are RFU)"},
        {0x6A, 0x82, "File not found"},
        {0x69, 0x82, "Security status not satisfied"},
        {0x6B, 0x00, "Wrong parameter(s) P1-P2]"},
        {0x63, 0x0C, "Counter provided by X (valued from 0 to 15) (exact meaning depending on the command)"},
        {0x6F, 0x01, "Unknown error - sw1: 111, sw2: 1"},
        {0x63, 0xC2, "Unknown error - sw1: 99, sw2: 194"},
        {0x63, 0x63, "Unknown error - sw1: 99, sw2: 99"},
        {0x90, 0x00, "OK"},
    };
    // SW2 is shown in decimal where the text embeds it (0x10 gives 16). A pair missing from the
    // table falls back to "Unknown error" with both bytes in decimal, even within a known family
    // such as 63C2.
    for (const auto& c : cases) EXPECT_EQ(c.text, describeStatusWord(c.sw1, c.sw2));

    std::size_t entries = 0;
    for (const auto& [sw1, inner] : statusWordTable().dict()) entries += inner.size();
    EXPECT_EQ(46u, entries);
    EXPECT_EQ(12u, statusWordTable().dict().size());
    // GetValue gives "?" for a pair missing from a known family, whereas describeStatusWord gives
    // the "Unknown error" text.
    EXPECT_EQ("?", statusWordTable().GetValue(0x62, 0x99));
}

TEST(StatusWords, TableOperationsReplaceAndFallBack)
{
    TAPDUErrorVals table;
    EXPECT_EQ("?", table.GetValue(1, 2));
    table.SetValue(1, 2, "a");
    table.SetValue(1, 2, "b");
    EXPECT_EQ("b", table.GetValue(1, 2));
    table.addDirect(1, {{3, "c"}});
    // addDirect replaces the whole inner map for SW1 1, so pair 1,2 is gone after only 1,3 is
    // added, while SetValue overwrites a single pair.
    EXPECT_EQ("?", table.GetValue(1, 2));
    EXPECT_EQ("c", table.GetValue(1, 3));
}
