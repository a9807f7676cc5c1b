// Encoding helpers: tags, lengths, object identifiers, times, strings and the
// fixed tables, from X.690's own examples and known DER.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chip_reading/asn1/Asn1Utils.h"
#include "tests/chip_reading/support/der_fixtures.h"

using namespace sorvane;
using asn1test::hex;

namespace {

// A byte view over the string's own storage; it is valid only while that string lives unchanged.
std::span<const uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(Asn1Tags, ClassAndBytesOfRawTags)
{
    struct Case {
        uint32_t raw;
        int32_t cls;
        const char* bytes;
    } cases[] = {
        {0x30, 0x00, "30"},
        {0x02, 0x00, "02"},
        {0x85, 0x80, "85"},
        {0xA0, 0x80, "A0"},
        {0x61, 0x40, "61"},
        {0x5F1F, 0x40, "5F 1F"},
        {0x7F49, 0x40, "7F 49"},
        {0x7F61, 0x40, "7F 61"},
        {0x7F8148, 0x40, "7F 81 48"},
        {0xDF8080, 0xC0, "DF 80 80"},
        {0xBF818181, 0x80, "BF 81 81 81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // A raw tag packs the identifier bytes big-endian into 32 bits; the class is the top two
        // bits of the first byte, so 0x7F61 gives 0x7F & 0xC0 = 0x40.
        EXPECT_EQ(asn1TagClass(c.raw), c.cls);
        // The raw value already fixes short or long form, so the flag changes nothing for these
        // tags.
        EXPECT_EQ(asn1TagBytes(c.raw, true), hex(c.bytes));
        EXPECT_EQ(asn1TagBytes(c.raw, false), hex(c.bytes));
        // The size is the count of identifier bytes, from one up to four.
        EXPECT_EQ(asn1TagSize(c.raw), static_cast<int32_t>(hex(c.bytes).size()));
    }
    // Zero reads as the single byte 00, universal class.
    EXPECT_EQ(asn1TagClass(0), 0);
}

TEST(Asn1Tags, RawTagFromIdentifier)
{
    struct Case {
        uint32_t cls;
        bool constructed;
        uint32_t number;
        bool forceLong;
        uint32_t raw;
    } cases[] = {
        {0x80, false, 5, false, 0x85},          {0x00, true, 16, false, 0x30},
        {0x00, true, 17, false, 0x31},          {0x40, false, 31, false, 0x5F1F},
        {0x40, true, 200, false, 0x7F8148},     {0x40, true, 0x21, true, 0x7F21},
        {0x80, false, 5, true, 0x9F05},         {0x40, true, 30, false, 0x7E},
        {0x40, false, 127, false, 0x5F7F},      {0x40, false, 128, false, 0x5F8100},
        {0x00, false, 0x3FFF, false, 0x1FFF7F}, {0xC0, true, 0x1FFFFF, false, 0xFFFFFF7F},
    };
    // Numbers up to 30 fit the first byte as class | 0x20 when constructed | number, so
    // APPLICATION 30 constructed is 0x40|0x20|30 = 0x7E. From 31 the first byte ends in 0x1F and
    // the number follows in base 128 with the high bit on all but the last byte: 200 = 1*128 + 72
    // gives 81 48, and 128 gives 81 00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // forceLong writes even a low number in the long form: context 5 becomes 9F 05 instead of
        // 85.
        EXPECT_EQ(asn1RawTag(c.cls, c.constructed, c.number, c.forceLong), c.raw);
    }
    // Five identifier bytes do not fit a raw tag.
    EXPECT_THROW(asn1RawTag(0x40, false, 0x200000, false), std::out_of_range);
}

TEST(Asn1Lengths, DefiniteLengthBytesAndSize)
{
    struct Case {
        uint32_t length;
        const char* bytes;
    } cases[] = {
        {0, "00"},
        {38, "26"},  // X.690 8.1.3.4
        {127, "7F"},
        {128, "81 80"},
        {200, "81 C8"},
        {201, "81 C9"},  // X.690 8.1.3.5
        {255, "81 FF"},
        {256, "82 01 00"},
        {300, "82 01 2C"},
        {65535, "82 FF FF"},
        {70000, "83 01 11 70"},
        {0xFFFFFF, "83 FF FF FF"},
        {0x1000000, "84 01 00 00 00"},
        {0xFFFFFFFF, "84 FF FF FF FF"},
    };
    // Up to 127 the length is one byte; above that the first byte is 0x80 plus the count of
    // big-endian bytes that follow, with no leading zero byte: 300 = 0x012C gives 82 01 2C, 70000
    // = 0x011170 gives 83 01 11 70.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(asn1LengthBytes(c.length), hex(c.bytes));
        EXPECT_EQ(asn1LengthSize(c.length), static_cast<int32_t>(hex(c.bytes).size()));
    }
}

TEST(Asn1Lengths, ReadLengthForms)
{
    struct Case {
        const char* data;
        int32_t lengthSize;
        int64_t length;
        size_t consumed;
    } cases[] = {
        {"05", 1, 5, 1},
        {"7F", 1, 127, 1},
        {"81 80", 2, 128, 2},
        {"82 01 2C", 3, 300, 3},
        {"80", 0, -2, 1},                        // indefinite form
        {"85 01 02 03 04 05", 6, -1, 5},         // more than four significant bytes
        {"84 FF FF FF FF", 5, 0xFFFFFFFFLL, 5},  // stays positive in 64 bits
        {"84 00 00 00 05", 5, 5, 5},
        {"82 01", 2, -1, 2},  // ends inside the field
        {"", 0, -1, 0},
    };
    // asn1ReadLength returns the length and also stores it, sets size to the bytes the field takes
    // and advances pos. 80 (indefinite) gives -2 with size 0; a field running past the data or
    // with more than four significant bytes gives -1; leading zero bytes are accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto data = hex(c.data);
        size_t pos = 0;
        // Starting values of 99 show that every outcome, failures included, writes both outputs.
        int32_t size = 99;
        int64_t length = 99;
        EXPECT_EQ(asn1ReadLength(data, pos, size, length), c.length);
        EXPECT_EQ(size, c.lengthSize);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(pos, c.consumed);
    }
}

TEST(Asn1Numbers, ByteAndBitCountsAndBigEndianInts)
{
    struct Count {
        uint32_t value;
        int32_t bytes, bits;
    } counts[] = {{0, 1, 0}, {1, 1, 1}, {0xFF, 1, 8}, {0x100, 2, 9}, {0x7F8148, 3, 23}, {0xFFFFFFFF, 4, 32}};
    // Zero still counts as one byte while its bit count is 0; 0x7F8148 has its highest set bit at
    // position 23.
    for (const auto& c : counts) {
        EXPECT_EQ(asn1ByteCount(c.value), c.bytes) << c.value;
        EXPECT_EQ(asn1BitCount(c.value), c.bits) << c.value;
    }
    struct Int {
        const char* bytes;
        int32_t value;
    } ints[] = {
        {"", 0},        {"05", 5},           {"01 00", 256},
        {"00 80", 128}, {"FF FF FF FF", -1}, {"01 02 03 04 05", 0x02030405}};  // only the last four count
    // Bytes are read as a big-endian signed 32-bit value: FF FF FF FF is -1, and of five bytes the
    // first drops out.
    for (const auto& c : ints) EXPECT_EQ(asn1BytesToInt(hex(c.bytes)), c.value) << c.bytes;
}

TEST(Asn1Oids, ArcsAndDottedTextToBytes)
{
    // Arcs are base 128 with the high bit on every byte but the last: 840 = 6*128 + 72 gives 86
    // 48, and UINT64_MAX takes ten bytes, the first holding only its top bit.
    EXPECT_EQ(asn1EncodeOidArc(0), hex("00"));
    EXPECT_EQ(asn1EncodeOidArc(127), hex("7F"));
    EXPECT_EQ(asn1EncodeOidArc(128), hex("81 00"));
    EXPECT_EQ(asn1EncodeOidArc(840), hex("86 48"));
    EXPECT_EQ(asn1EncodeOidArc(113549), hex("86 F7 0D"));
    EXPECT_EQ(asn1EncodeOidArc(UINT64_MAX), hex("81 FF FF FF FF FF FF FF FF 7F"));

    struct Take {
        const char* text;
        uint64_t arc;
        const char* rest;
    } takes[] = {{"1.2.840", 1, "2.840"}, {"840", 840, ""},
                 {"abc.1", 0, "1"},       {"", 0, ""},
                 {"-5.1", 0, "1"},        {"99999999999999999999.1", 0, "1"}};
    // takeOidArc returns the leading arc and strips it with the dot after it; text that is not a
    // number, a minus sign or an arc beyond 64 bits gives 0 but is still removed up to the dot.
    for (const auto& t : takes) {
        std::string text = t.text;
        EXPECT_EQ(takeOidArc(text), t.arc) << t.text;
        EXPECT_EQ(text, t.rest) << t.text;
    }

    // The first two arcs share one byte, 40*first + second: 2.23 gives 103 = 0x67, and 136 takes
    // 81 08. With the third argument true only the content comes back.
    EXPECT_EQ(oidTextToBytes("2.23.136.1.1.1", false, true), hex("67 81 08 01 01 01"));
    // With the third argument false two bytes precede the content, the second being the content
    // length (06 here, 0A below); the first is 80 when the second argument is true and 00 when it
    // is false.
    EXPECT_EQ(oidTextToBytes("2.23.136.1.1.1", true, false), hex("80 06 67 81 08 01 01 01"));
    EXPECT_EQ(oidTextToBytes("0.4.0.127.0.7.2.2.4.2.2", false, false),
              hex("00 0A 04 00 7F 00 07 02 02 04 02 02"));
    // 2.100 gives 80 + 100 = 180 = 1*128 + 52, which needs two bytes.
    EXPECT_EQ(oidTextToBytes("2.100.3", false, true), hex("81 34 03"));  // X.690 8.19.5
    EXPECT_EQ(oidTextToBytes("2.999.3", false, true), hex("88 37 03"));
    // A content of 128 bytes or more still gets a valid length in the header.
    std::string longOid = "1.2";
    // The content is 2A then 130 bytes of 01: 131 = 0x83 bytes, so the length takes the long form
    // 81 83 after the 80.
    for (int i = 0; i < 130; ++i) longOid += ".1";
    const auto withHeader = oidTextToBytes(longOid, true, false);
    EXPECT_EQ(std::vector<uint8_t>(withHeader.begin(), withHeader.begin() + 3), hex("80 81 83"));
    EXPECT_EQ(withHeader.size(), 3u + 131u);
}

TEST(Asn1Oids, ContentBytesToDottedText)
{
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"2A 86 48 86 F7 0D 01 01 01", "1.2.840.113549.1.1.1"},
        {"2B 0E 03 02 1A", "1.3.14.3.2.26"},
        {"55 1D 0E", "2.5.29.14"},
        {"04 00 7F 00 07 02 02 04 02 02", "0.4.0.127.0.7.2.2.4.2.2"},
        {"81 34 03", "2.100.3"},  // X.690 8.19.5: a first subidentifier of two bytes
        {"88 37 03", "2.999.3"},
        {"27 01", "0.39.1"},
        {"4F 01", "1.39.1"},
        {"78 01", "2.40.1"},
        {"55", ""},  // fewer than two bytes
        {"", ""},
        {"2A 86", ""},  // last subidentifier cut short
        {"2A 86 48 86", ""},
        {"2A FF FF FF FF FF FF FF FF FF FF 7F", ""},  // beyond 64 bits
    };
    // The first byte x splits as 0.x below 40, 1.(x-40) below 80, else 2.(x-80): 0x27 = 39 gives
    // 0.39 and 0x78 = 120 gives 2.40. Fewer than two bytes, a last byte with its high bit set, or
    // an arc beyond 64 bits give the empty string.
    for (const auto& c : cases) EXPECT_EQ(oidBytesToText(hex(c.bytes)), c.text) << c.bytes;
}

TEST(Asn1Oids, EveryTableIdentifierRoundTrips)
{
    // Each table identifier must survive text to bytes and back unchanged.
    for (const auto& row : asn1ObjectNameTable()) {
        const std::string oid(row.oid);
        EXPECT_EQ(oidBytesToText(oidTextToBytes(oid, false, true)), oid);
    }
    for (const auto& row : asn1DigestAlgoTable())
        EXPECT_EQ(oidBytesToText(oidTextToBytes(row.oid, false, true)), row.oid);
}

TEST(Asn1Text, HexBytesAndUtf8)
{
    // The limit counts bytes, not digits, so 2 gives four digits; output is upper case whatever
    // the input's case.
    EXPECT_EQ(asn1HexText(hex("AB 01 ff 7c"), 100), "AB01FF7C");
    EXPECT_EQ(asn1HexText(hex("AB 01 ff 7c"), 2), "AB01");
    EXPECT_EQ(asn1HexText({}, 5), "");
    // Bytes are copied as characters, a zero byte included.
    EXPECT_EQ(asn1ByteText(hex("4E 4C 00 41")), std::string("NL\0A", 4));

    struct Utf8 {
        std::string bytes;
        size_t max;
        std::string text;
    } utf8[] = {
        {"Zo\xC3\xAB", 100, "Zo\xC3\xAB"},
        {"Zo\xC3\xAB", 3, "Zo\xEF\xBF\xBD"},  // cut inside a sequence
        {"\xE2\x82\xAC", 3, "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", 4, "\xF0\x9F\x98\x80"},  // four-byte sequence kept whole
        {"a\xFF"
         "b",
         3,
         "a\xEF\xBF\xBD"
         "b"},  // stray byte
        {"\x80", 1, "\xEF\xBF\xBD"},
    };
    // The limit is in bytes; a sequence cut by it, or a byte that cannot start one, becomes the
    // replacement character EF BF BD and the text goes on after it.
    for (const auto& c : utf8) EXPECT_EQ(asn1Utf8Text(bytesOf(c.bytes), c.max), c.text);
}

TEST(Asn1Text, UtcAndGeneralizedTimes)
{
    struct Case {
        bool generalized;
        std::string value;
        std::string text;
    } cases[] = {
        {false, "231115111715Z", "15-11-23 11:17:15 GMT "},
        {false, "2311151117Z", "15-11-23 11:17: GMT "},  // no seconds
        {false, "8201021200Z", "02-01-82 12:00: GMT "},
        {false, "231115111", "323331313135313131"},                          // too short: hex
        {false, "910506164540-0700", "3931303530363136343534302D30373030"},  // no final Z: hex
        {true, "20231115111715Z", "15-11-2023 11:17:15 GMT "},
        {true, "19851106210627.3Z", "06-11-1985 21:06:27.3 GMT "},
        {true, "20501231235959Z", "31-12-2050 23:59:59 GMT "},
        {true, "20231115111715", "3230323331313135313131373135"},  // no final Z
        {true, "2023111511Z", "323032333131313531315A"},           // too short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto bytes = bytesOf(c.value);
        // UTCTime shows day-month-year with a two-digit year, the time and " GMT " with a trailing
        // space, missing seconds leaving an empty last field; GeneralizedTime shows a four-digit
        // year and keeps a fraction. Too short or without a final Z, the value is shown as hex of
        // its bytes.
        EXPECT_EQ(c.generalized ? asn1GeneralizedTimeText(bytes, 100) : asn1UtcTimeText(bytes, 100), c.text);
    }
    // The hex fallback applies the limit in bytes, so 2 gives four digits.
    EXPECT_EQ(asn1UtcTimeText(bytesOf("23111511"), 2), "3233");  // the hex fallback honours max
}

TEST(Asn1Names, TypeLabels)
{
    struct Case {
        uint32_t cls, number;
        const char* label;
    } cases[] = {
        {0x00, 0, "EOC"},
        {0x00, 3, "BIT_STRING"},
        {0x00, 13, "RELATIVE_OID"},
        {0x00, 14, "<tagnum (14)>"},
        {0x00, 15, "<tagnum (15)>"},
        {0x00, 16, "SEQUENCE"},
        {0x00, 30, "BMP_STRING"},
        {0x00, 31, "<tagnum (31)>"},
        {0x40, 1, "APPLICATION (1)"},
        {0x40, 97, "APPLICATION (97)"},
        {0x80, 0, "CONTEXT SPECIFIC (0)"},
        {0xC0, 3, "PRIVATE (3)"},
    };
    // Named universal numbers give their name; 14, 15 and 31 give "<tagnum (n)>"; the other
    // classes give the class word and the number in parentheses.
    for (const auto& c : cases) EXPECT_EQ(asn1TypeLabel(c.cls, c.number), c.label);
}

TEST(Asn1Names, ObjectNamesAndDigestTable)
{
    EXPECT_EQ(asn1ObjectNameTable().size(), 58u);
    EXPECT_EQ(asn1ObjectNameForOid("1.2.840.10045.2.1"), "ecPublicKey");
    EXPECT_EQ(asn1ObjectNameForOid("1.2.840.113549.1.1.1"), "rsaEncryption");
    EXPECT_EQ(asn1ObjectNameForOid("2.5.4.9"), "streetAddress");             // last row
    EXPECT_EQ(asn1ObjectNameForOid("0.4.0.1862.1.1"), "etsiQcsCompliance");  // first row
    EXPECT_EQ(asn1ObjectNameForOid("2.23.140.1.2.2"), "extendedValidation");
    // An identifier not in the table comes back as its own text; only exact matches count.
    EXPECT_EQ(asn1ObjectNameForOid("1.2.3"), "1.2.3");
    EXPECT_EQ(asn1ObjectNameForOid("2.5.4"), "2.5.4");  // a prefix is not a match

    TDigestAlgoInfo info;
    // A match fills oid, name and id and returns true.
    ASSERT_TRUE(digestInfoForOid("1.2.840.113549.2.5", info));
    EXPECT_EQ(info.name, "MD5");
    EXPECT_EQ(info.id, 2);
    ASSERT_TRUE(digestInfoForOid("2.16.840.1.101.3.4.2.3", info));
    EXPECT_EQ(info.oid, "2.16.840.1.101.3.4.2.3");
    EXPECT_EQ(info.name, "SHA-512");
    EXPECT_EQ(info.id, 7);

    // A miss returns false and leaves all three fields as they were.
    TDigestAlgoInfo untouched{"x", "y", 42};
    EXPECT_FALSE(digestInfoForOid("1.2.840.10045.2.1", untouched));
    EXPECT_EQ(untouched.oid, "x");
    EXPECT_EQ(untouched.name, "y");
    EXPECT_EQ(untouched.id, 42);
}
