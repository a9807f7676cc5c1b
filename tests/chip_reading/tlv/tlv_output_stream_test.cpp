/*
 * Tests the TLV writing side: wrapDataObject and unwrapDataObject for one object, and
 * TTLVOutputStream, which takes tag, length and value calls in order and tracks them in an
 * input-state stack. The stream's state moves from start of tag to start of length to reading
 * value and back, and a constructed parent gathers its children's encoded bytes until its
 * announced length is filled. Failures are checked by the exact text of ETLVException. Results are
 * read back with TTLVStream, so the two sides are tested against each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_reading/tlv/uTLVOutputStream.h"
#include "chip_reading/tlv/uTLVStream.h"

using namespace sorvane;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the first operand by value so the concatenation can be built in place and returned.
Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Spaces are dropped before pairing digits; a lone trailing digit is ignored, since the loop needs
// two digits to remain.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Values follow i * 7 + 1 wrapped to a byte (0 gives 1, 1 gives 8, 37 gives 4), so a shifted or
// truncated value does not compare equal.
Bytes filled(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

// Any exception other than ETLVException is not caught here and ends the test as an error.
template <typename F>
void expectTLVError(F&& f, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "no ETLVException, expected \"" << text << "\"";
    } catch (const ETLVException& e) {
        EXPECT_EQ(e.what(), text);
    }
}

// Short form up to 127, then 0x81 with one byte up to 255, 0x82 with two bytes; 70000 is 0x011170,
// so it takes 0x83 and three bytes. The tag 0x5F0101 is written as its three bytes, unchanged.
TEST(TLVOutputTest, WrapDataObjectWritesTagAsGivenAndMinimalLength)
{
    struct Case {
        int32_t tag;
        std::size_t size;
        Bytes head;
    };
    const Case cases[] = {
        {0x80, 3, {0x80, 0x03}},
        {0x7C, 0, {0x7C, 0x00}},
        {0x7F49, 16, {0x7F, 0x49, 0x10}},
        {0x86, 127, {0x86, 0x7F}},
        {0x86, 128, {0x86, 0x81, 0x80}},
        {0x86, 200, {0x86, 0x81, 0xC8}},
        {0x86, 255, {0x86, 0x81, 0xFF}},
        {0x86, 256, {0x86, 0x82, 0x01, 0x00}},
        {0x86, 300, {0x86, 0x82, 0x01, 0x2C}},
        {0x5F1F, 70000, {0x5F, 0x1F, 0x83, 0x01, 0x11, 0x70}},
        {0x5F0101, 1, {0x5F, 0x01, 0x01, 0x01}},
    };
    for (const auto& c : cases) {
        const Bytes data = filled(c.size);
        EXPECT_EQ(wrapDataObject(c.tag, data), cat(c.head, data)) << c.tag << " / " << c.size;
    }
    EXPECT_EQ(wrapDataObject(0x80, Bytes{1, 2, 3}), (Bytes{0x80, 0x03, 1, 2, 3}));
}

// Each case either expects the value bytes or the exact exception text; bytes after the object's
// end are left alone.
TEST(TLVOutputTest, UnwrapDataObject)
{
    struct Case {
        int32_t tag;
        Bytes data;
        Bytes value;
        const char* error;  // nullptr: no error
    };
    const Case cases[] = {
        {0x86, {0x86, 0x02, 0xAA, 0xBB}, {0xAA, 0xBB}, nullptr},
        {0x86, {0x86, 0x01, 0xAA, 0xBB, 0xCC}, {0xAA}, nullptr},  // what follows is ignored
        {0x86, {0x86, 0x00, 0xAA}, {}, nullptr},
        {0x86, {0x00, 0x86, 0x01, 0xAA}, {0xAA}, nullptr},  // padding before the tag
        {0x7F49, {0x7F, 0x49, 0x01, 0x05}, {0x05}, nullptr},
        {0x7C, {0x7C, 0x81, 0x01, 0x09}, {0x09}, nullptr},
        {0x86, {0x87, 0x02, 0xAA, 0xBB}, {}, "Unexpected wrapped tag"},
        {0x86, {0x86, 0x00}, {}, "Wrapped data to short"},  // well-formed, but refused
        {0x86, {0x86}, {}, "Wrapped data to short"},
        {0x86, {}, {}, "Wrapped data to short"},
        // A value cut short is a broken object, not a value padded with zeros.
        {0x86, {0x86, 0x05, 0xAA, 0xBB}, {}, "TLV length exceeds the data"},
        {0x86, {0x86, 0x85, 1, 2, 3, 4, 5}, {}, "TLV length too long"},
        {0x86, {0x00, 0xFF, 0x00}, {}, "No tag left in TLV data"},
        {0x86, {0x00, 0x00, 0x86}, {}, "Not reading value"},  // no length at all
    };
    // A case with an error text must throw; a case with null error must return exactly value, with
    // the input dumped on failure.
    for (const auto& c : cases) {
        if (c.error) {
            expectTLVError([&] { unwrapDataObject(c.tag, c.data); }, c.error);
        } else {
            EXPECT_EQ(unwrapDataObject(c.tag, c.data), c.value) << hexDump(c.data);
        }
    }
}

// Sizes straddle each length boundary: 127/128 between short and one-byte long form, 255/256 into
// two bytes, 65535/65536 into three.
TEST(TLVOutputTest, WrapAndUnwrapRoundTrip)
{
    // Tags of one and two bytes: a longer tag number is written as given but
    // read back with the continuation bits cleared, so it does not round-trip.
    for (int32_t tag : {0x80, 0x86, 0x7C, 0x5F1F, 0x7F49}) {
        for (std::size_t size : {1u, 2u, 127u, 128u, 255u, 256u, 65535u, 65536u}) {
            const Bytes data = filled(size);
            const Bytes wrapped = wrapDataObject(tag, data);
            EXPECT_EQ(unwrapDataObject(tag, wrapped), data) << tag << " / " << size;

            // Reading the wrapped bytes field by field checks the exact layout, not just that
            // unwrap inverts wrap.
            TTLVStream in(wrapped);
            EXPECT_EQ(in.readTag(), tag);
            EXPECT_EQ(in.readLength(), static_cast<int32_t>(size));
            EXPECT_EQ(in.readValue(), data);
            // Nothing may follow the value, so the length field is exactly the data size.
            EXPECT_EQ(in.bytesAvailable(), 0);
        }
    }
}

// writeValue after writeTag supplies the length itself: 130 is 0x82, so the head is 0x81 0x82 and
// the object is closed at once.
TEST(TLVOutputTest, StreamWritesObjectsAsTheyAreCalled)
{
    TTLVOutputStream out;
    EXPECT_TRUE(out.state().isAtStartOfTag());
    out.writeTag(0x7F49, true);
    EXPECT_TRUE(out.state().isAtStartOfLength());
    out.writeValue(filled(130));
    EXPECT_TRUE(out.state().isAtStartOfTag());
    EXPECT_TRUE(out.state().state().empty());
    EXPECT_EQ(out.asBytes(), cat({0x7F, 0x49, 0x81, 0x82}, filled(130)));

    // Value in pieces, then a second object.
    out.writeTag(0x80, true);
    // Length 3 given first; the value then arrives as one byte plus a two-byte slice (offset 1,
    // count 2, giving 2 and 3), and the object closes when the third byte lands.
    out.writeLength(3);
    out.write(Bytes{1});
    EXPECT_TRUE(out.state().isReadingValue());
    out.write(Bytes{9, 2, 3, 9}, 1, 2);
    EXPECT_TRUE(out.state().isAtStartOfTag());
    // A zero-length object is closed only by a write, here an empty one.
    out.writeTag(0x81, true);
    out.writeLength(0);
    out.write(Bytes{});
    EXPECT_EQ(out.asBytes(),
              cat(cat({0x7F, 0x49, 0x81, 0x82}, filled(130)), {0x80, 0x03, 1, 2, 3, 0x81, 0x00}));
    EXPECT_TRUE(out.state().state().empty());
}

// The parent announces 9 bytes: the first child takes 2 + 3, leaving 4 for the second child's tag,
// length and two value bytes.
TEST(TLVOutputTest, NestedObjectCompletesWithItsLastChild)
{
    TTLVOutputStream out;
    out.writeTag(0x7C, true);
    out.writeLength(9);
    out.writeTag(0x86, true);
    out.writeLength(3);
    out.write(Bytes{1, 2, 3});
    // Only the parent stays open, and its value so far holds the first child's full encoding.
    ASSERT_EQ(out.state().state().size(), 1u);
    EXPECT_EQ(out.state().state().back().getValue(), (Bytes{0x86, 0x03, 1, 2, 3}));
    EXPECT_TRUE(out.state().isAtStartOfTag());
    out.writeTag(0x80, true);
    out.writeValue(Bytes{4, 5});  // the 9 bytes are complete
    EXPECT_TRUE(out.state().state().empty());
    EXPECT_TRUE(out.state().isAtStartOfTag());
    const Bytes expected = {0x7C, 0x09, 0x86, 0x03, 1, 2, 3, 0x80, 0x02, 4, 5};
    EXPECT_EQ(out.asBytes(), expected);

    TTLVStream in(expected);
    EXPECT_TRUE(in.skipToTag(0x80));
    in.readLength();
    EXPECT_EQ(in.readValue(), (Bytes{4, 5}));

    // A child larger than its parent has room for is refused.
    TTLVOutputStream small;
    small.writeTag(0x7C, true);
    small.writeLength(3);
    small.writeTag(0x86, true);
    small.writeLength(2);
    expectTLVError(
        [&] {
            small.write(Bytes{1, 2});
        },
        "Cannot process 2 bytes. Only 1 bytes left in TLV object");
}

// With no length written, write leaves the object open; canBeWritten stays false until writeValue
// gives the 2 bytes and so the length 2.
TEST(TLVOutputTest, ValueWrittenBeforeTheLengthIsHeldUntilTheLengthIsKnown)
{
    TTLVOutputStream out;
    out.writeTag(0x7C, true);
    out.write(Bytes{});  // length left open
    EXPECT_TRUE(out.state().isReadingValue());
    EXPECT_FALSE(out.state().canBeWritten());
    out.writeValue(Bytes{0xAA, 0xBB});
    EXPECT_TRUE(out.state().state().empty());
    EXPECT_EQ(out.asBytes(), (Bytes{0x7C, 0x02, 0xAA, 0xBB}));

    // writeValue while a value with a known length is being written: the
    // object is complete once it holds its length.
    TTLVOutputStream two;
    two.writeTag(0x80, true);
    two.writeLength(4);
    two.write(Bytes{1, 2});
    two.writeValue(Bytes{3, 4});
    EXPECT_TRUE(two.state().state().empty());
    EXPECT_EQ(two.asBytes(), (Bytes{0x80, 0x04, 1, 2, 3, 4}));
}

// Each misuse throws with its own exact text and leaves what was written so far in place.
TEST(TLVOutputTest, MisuseRaisesWithItsText)
{
    {
        TTLVOutputStream out;
        out.writeTag(0x80, true);
        out.writeLength(3);
        expectTLVError(
            [&] {
                out.write(Bytes{1, 2, 3, 4});
            },
            "Cannot process 4 bytes. Only 3 bytes left in TLV object");
        // After 2 of 3 bytes only 1 byte remains, so a 2-byte writeValue is refused.
        out.write(Bytes{1, 2});
        expectTLVError(
            [&] {
                out.writeValue(Bytes{1, 2});
            },
            "Cannot process 2 bytes. Only 1 bytes left in TLV object");
    }
    {
        // Before any tag, every value or length call is refused; the texts of write and writeValue
        // differ and are checked as they stand.
        TTLVOutputStream out;
        expectTLVError([&] { out.write(Bytes{1}); },
                       "Cannot write value bytes yet, need to wrtite tag first.");
        expectTLVError([&] { out.writeValue(Bytes{1}); },
                       "Cannot write value bytes yet, need to write tag first");
        expectTLVError([&] { out.writeValue(Bytes{}); }, "Cannot write empty value");
        expectTLVError([&] { out.writeLength(2); }, "Cannot write length yet, need to write tag first");
        out.writeTag(0x80, true);
        expectTLVError([&] { out.writeLength(-1); }, "Cannot set negative length: -1");
        expectTLVError([&] { out.writeValue(Bytes{}); }, "Cannot write empty value");
        // Offset plus count must lie inside the buffer: offset 1 with count 2 of a 2-byte buffer,
        // and a negative offset, are both refused.
        expectTLVError([&] { out.write(Bytes{1, 2}, 1, 2); }, "Cannot write 2 bytes from offset 1 of 2");
        expectTLVError([&] { out.write(Bytes{1, 2}, -1, 1); }, "Cannot write 1 bytes from offset -1 of 2");
        // The refused calls wrote nothing: only the tag byte is out and the stream still waits for
        // a length.
        EXPECT_EQ(out.asBytes(), Bytes{0x80});
        EXPECT_TRUE(out.state().isAtStartOfLength());
    }
}

// The GENERAL AUTHENTICATE data of the ICAO 9303-11 PACE worked example (G.1).
TEST(TLVOutputTest, PaceDataObjects)
{
    const Bytes pkMap = fromHex(
        "04 7ACF3EFC982EC45565A4B155129EFBC74650DCBFA6362D896FC70262E0C2CC5E"
        "544552DCB6725218799115B55C9BAA6D9F6BC3A9618E70C25AF71777A9C4922D");
    // The point is 65 bytes (0x41); with the inner tag and length byte the outer value is 67
    // (0x43).
    const Bytes ga2 = wrapDataObject(0x7C, wrapDataObject(0x81, pkMap));
    EXPECT_EQ(ga2, cat(fromHex("7C 43 81 41"), pkMap));

    // 0x12 is 18: the inner tag, its length byte 0x10 and 16 value bytes.
    const Bytes nonceResponse = fromHex("7C 12 80 10 95A3A016522EE98D01E76CB6B98B42C3");
    EXPECT_EQ(unwrapDataObject(0x80, unwrapDataObject(0x7C, nonceResponse)),
              fromHex("95A3A016522EE98D01E76CB6B98B42C3"));

    // Public key data object for the authentication token.
    const Bytes oid = fromHex("06 0A 04007F00070202040202");
    // The outer length 0x4F is 79: the 12-byte OID object plus the 67-byte 0x86 object.
    TTLVOutputStream key;
    key.writeTag(0x7F49, true);
    key.writeValue(cat(oid, wrapDataObject(0x86, pkMap)));
    EXPECT_EQ(key.asBytes(), cat(cat(fromHex("7F49 4F"), oid), cat(fromHex("86 41"), pkMap)));

    // 0x0A is 10: the inner tag, its length byte and 8 value bytes.
    const Bytes tokenResponse = fromHex("7C 0A 86 08 3ABB9674BCE93C08");
    EXPECT_EQ(unwrapDataObject(0x86, unwrapDataObject(0x7C, tokenResponse)), fromHex("3ABB9674BCE93C08"));
}

}  // namespace
