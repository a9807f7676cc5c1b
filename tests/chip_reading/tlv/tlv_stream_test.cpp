/*
 * Tests TTLVStream, the TLV reader that keeps a byte position and a stack of open objects in its
 * input state. Each read must come in order: tag, then length, then value, and the state records
 * how many value bytes each open object has left, so finishing a child credits and can complete
 * its parents. Broken or out-of-order input throws ETLVException with an exact text and leaves
 * position and state as they were. skipToTag searches depth first over that same state, and raw
 * reads, skip and split move only the position. The state stack, the length decoder and the hex
 * and tag helpers are also tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_reading/tlv/uTLVStream.h"

using namespace sorvane;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Expects ETLVException with exactly this text.
template <typename F>
void expectTLVError(F&& f, const std::string& text)
{
    try {
        f();
        // Reached only when f returned normally, so a missing exception fails the test with the
        // expected text shown.
        ADD_FAILURE() << "no ETLVException, expected \"" << text << "\"";
    } catch (const ETLVException& e) {
        EXPECT_EQ(e.what(), text);
    }
}

// consumed counts padding bytes skipped before the tag as well as the tag itself.
struct TagCase {
    Bytes data;
    int32_t tag;
    int32_t consumed;
};

TEST(TLVStreamTest, ReadsTagsOfOneToFourBytesAndSkipsPadding)
{
    const TagCase cases[] = {
        {{0x61}, 97, 1},
        {{0x04}, 4, 1},
        {{0x5F, 0x1F}, 0x5F1F, 2},
        {{0x7F, 0x61}, 0x7F61, 2},
        {{0x7F, 0x49}, 0x7F49, 2},
        // Each continuation byte enters without its bit 0x80.
        {{0x5F, 0x81, 0x01}, 0x5F0101, 3},
        {{0x1F, 0x81, 0x81, 0x01}, 0x1F010101, 4},
        {{0x00, 0xFF, 0x61}, 97, 3},
        {{0xFF, 0xFF, 0x00, 0x5F, 0x1F}, 0x5F1F, 5},
    };
    for (const auto& c : cases) {
        // A trailing byte follows each tag so the consumed count shows that readTag stops after
        // the tag and leaves that byte.
        TTLVStream s(cat(c.data, {0x00}));
        const int32_t before = s.bytesAvailable();
        EXPECT_EQ(s.readTag(), c.tag) << hexDump(c.data);
        EXPECT_EQ(before - s.bytesAvailable(), c.consumed) << hexDump(c.data);
        EXPECT_TRUE(s.State().isAtStartOfLength());
        EXPECT_EQ(s.State().getTag(), c.tag);
    }
}

// Padding with no tag after it, a tag whose continuation bytes run out, and a tag beyond four
// bytes all throw.
TEST(TLVStreamTest, BrokenTagsRaiseAndLeaveTheStreamAsItWas)
{
    const std::pair<Bytes, std::string> cases[] = {
        {{}, "No tag left in TLV data"},
        {{0x00, 0xFF, 0x00}, "No tag left in TLV data"},
        {{0x5F}, "TLV tag cut short"},
        {{0x5F, 0x81}, "TLV tag cut short"},
        {{0x5F, 0x81, 0x81, 0x81, 0x01}, "TLV tag too long"},
    };
    for (const auto& [data, text] : cases) {
        TTLVStream s(data);
        expectTLVError([&] { s.readTag(); }, text);
        // The position comes back to the start, so no byte is consumed by a refused tag.
        EXPECT_EQ(s.bytesAvailable(), static_cast<int32_t>(data.size())) << hexDump(data);
        EXPECT_TRUE(s.State().isAtStartOfTag());
        EXPECT_TRUE(s.State().state().isEmpty());
    }
}

struct LengthCase {
    Bytes lengthBytes;
    int32_t length;
};

// A long form may use up to four length bytes with leading zeros: 0x84 00 00 01 00 still gives
// 256.
TEST(TLVStreamTest, ReadsShortAndLongLengths)
{
    const LengthCase cases[] = {
        {{0x05}, 5},
        {{0x7F}, 127},
        {{0x80}, 0},  // indefinite form: read as an empty value
        {{0x81, 0x80}, 128},
        {{0x81, 0x90}, 144},
        {{0x82, 0x01, 0x00}, 256},
        {{0x83, 0x01, 0x00, 0x00}, 65536},
        {{0x84, 0x00, 0x00, 0x01, 0x00}, 256},
    };
    for (const auto& c : cases) {
        Bytes data = cat({0x04}, c.lengthBytes);
        // Exactly length value bytes follow, so bytesAvailable after readLength must equal the
        // length.
        data.resize(data.size() + static_cast<std::size_t>(c.length), 0xAB);
        TTLVStream s(data);
        s.readTag();
        EXPECT_EQ(s.readLength(), c.length) << hexDump(c.lengthBytes);
        EXPECT_EQ(s.bytesAvailable(), c.length);
        EXPECT_TRUE(s.State().isReadingValue());
        EXPECT_EQ(s.readValue(), Bytes(static_cast<std::size_t>(c.length), 0xAB));
        EXPECT_TRUE(s.State().isAtStartOfTag());
        EXPECT_TRUE(s.State().state().isEmpty());
    }
}

// 0x61 is 97 and 0x5F1F is 24351; 0x81 0x90 is the one-byte long form of 144.
TEST(TLVStreamTest, TheSpecimenObjectsOfTheChipFiles)
{
    TTLVStream a(Bytes{0x61, 0x05, 1, 2, 3, 4, 5});
    EXPECT_EQ(a.readTag(), 97);
    EXPECT_EQ(a.readLength(), 5);

    Bytes mrz = {0x5F, 0x1F, 0x81, 0x90};
    mrz.resize(4 + 144, 'A');
    TTLVStream b(mrz);
    EXPECT_EQ(b.readTag(), 24351);
    EXPECT_EQ(b.readLength(), 144);
    EXPECT_EQ(b.readValue().size(), 144u);
    EXPECT_EQ(b.bytesAvailable(), 0);
}

// Five length bytes, a four-byte length with its top bit set and lengths beyond the remaining data
// all throw, with the position left on the first length byte.
TEST(TLVStreamTest, MalformedLengthsRaiseBeforeAnythingIsConsumed)
{
    const std::pair<Bytes, std::string> cases[] = {
        {{0x85, 0, 0, 0, 0, 1, 0}, "TLV length too long"},
        {{0x84, 0x80, 0x00, 0x00, 0x00}, "TLV length too long"},
        {{0x84, 0xFF, 0xFF, 0xFF, 0xFF}, "TLV length too long"},
        {{0x82, 0x01}, "TLV length cut short"},
        {{0x81}, "TLV length cut short"},
        // Announced beyond the data: never allocated, never zero-filled.
        {{0x0A, 1, 2, 3, 4}, "TLV length exceeds the data"},
        {{0x84, 0x7F, 0xFF, 0xFF, 0xFF, 1}, "TLV length exceeds the data"},
        {{0x82, 0x01, 0x00, 1, 2, 3}, "TLV length exceeds the data"},
    };
    for (const auto& [lengthAndData, text] : cases) {
        TTLVStream s(cat({0x04}, lengthAndData));
        s.readTag();
        expectTLVError([&] { s.readLength(); }, text);
        EXPECT_EQ(s.bytesAvailable(), static_cast<int32_t>(lengthAndData.size())) << hexDump(lengthAndData);
        EXPECT_TRUE(s.State().isAtStartOfLength());
    }
}

// With no byte left, readLength returns 0 but does not move the state, so the length stays the
// unknown sentinel.
TEST(TLVStreamTest, LengthAtTheEndOfTheDataIsZeroAndChangesNothing)
{
    TTLVStream s(Bytes{0x04});
    s.readTag();
    EXPECT_EQ(s.readLength(), 0);
    EXPECT_TRUE(s.State().isAtStartOfLength());
    EXPECT_EQ(s.State().getLength(), kTLVLengthUnknown);
}

// The data is a 0x5F1F object of two bytes followed by an empty 0x61, seven bytes in all.
TEST(TLVStreamTest, CallsOutOfOrderRaiseAndKeepPositionAndState)
{
    const Bytes data = {0x5F, 0x1F, 0x02, 0x41, 0x42, 0x61, 0x00};
    {
        TTLVStream s(data);
        s.readTag();
        s.readLength();
        // After tag (2 bytes) and length (1 byte), 4 bytes remain and the state stays on the
        // value.
        expectTLVError([&] { s.readLength(); }, "Not at start of length");
        EXPECT_EQ(s.bytesAvailable(), 4);
        EXPECT_TRUE(s.State().isReadingValue());
    }
    {
        TTLVStream s(data);
        s.readTag();
        expectTLVError([&] { s.readValue(); }, "Not reading value");
        // A second readTag is refused because the open object still waits for its length.
        expectTLVError([&] { s.readTag(); }, "Not at start of tag");
        EXPECT_EQ(s.bytesAvailable(), 5);
        EXPECT_TRUE(s.State().isAtStartOfLength());
        EXPECT_EQ(s.State().depth(), 1u);
        // The stream goes on normally after the refused calls.
        EXPECT_EQ(s.readLength(), 2);
        EXPECT_EQ(s.readValue(), (Bytes{0x41, 0x42}));
        EXPECT_EQ(s.readTag(), 0x61);
    }
    {
        // On a fresh stream neither length nor value may be read before a tag.
        TTLVStream s(data);
        expectTLVError([&] { s.readLength(); }, "Not at start of length");
        expectTLVError([&] { s.readValue(); }, "Not reading value");
        EXPECT_EQ(s.bytesAvailable(), 7);
    }
}

// 0x7C holds 8 bytes: the child 86 03 01 02 03 takes 5, the child 80 01 09 takes 3; 0x61 00
// follows at the top level.
TEST(TLVStreamTest, ConstructedObjectsCompleteAfterTheirLastChild)
{
    TTLVStream s(Bytes{0x7C, 0x08, 0x86, 0x03, 0x01, 0x02, 0x03, 0x80, 0x01, 0x09, 0x61, 0x00});
    EXPECT_EQ(s.readTag(), 0x7C);
    EXPECT_EQ(s.readLength(), 8);
    EXPECT_EQ(s.readTag(), 134);
    EXPECT_EQ(s.State().depth(), 2u);
    EXPECT_EQ(s.readLength(), 3);
    EXPECT_EQ(s.readValue(), (Bytes{1, 2, 3}));
    // The outer object has taken 2 + 3 of its 8 bytes.
    EXPECT_EQ(s.State().depth(), 1u);
    EXPECT_EQ(s.State().getTag(), 0x7C);
    EXPECT_EQ(s.State().getValueBytesLeft(), 3);
    EXPECT_TRUE(s.State().isAtStartOfTag());
    EXPECT_EQ(s.readTag(), 0x80);
    EXPECT_EQ(s.readLength(), 1);
    EXPECT_EQ(s.readValue(), Bytes{9});
    // The last child's final byte completes 0x7C as well, so the stack is empty before 0x61 is
    // read.
    EXPECT_TRUE(s.State().state().isEmpty());
    EXPECT_EQ(s.readTag(), 0x61);
    EXPECT_EQ(s.readLength(), 0);
    EXPECT_TRUE(s.readValue().empty());
    EXPECT_TRUE(s.State().state().isEmpty());
    EXPECT_TRUE(s.State().isAtStartOfTag());
}

// The DG11/DG12 decoders read their tag list as a run of bare tags, each
// followed by setDummyLengthProcessed, then the fields themselves.
TEST(TLVStreamTest, TagListReadWithDummyLengths)
{
    // 0x5C lists two two-byte tags, 0x5F0E and 0x5F10, in its 4 bytes; the fields carrying those
    // tags follow it.
    TTLVStream s(Bytes{0x5C, 0x04, 0x5F, 0x0E, 0x5F, 0x10,  //
                       0x5F, 0x0E, 0x02, 0x41, 0x42, 0x5F, 0x10, 0x01, 0x43});
    ASSERT_EQ(s.readTag(), 0x5C);
    const int32_t listLength = s.readLength();
    std::vector<int32_t> tags;
    // The step of 2 assumes every listed tag is two bytes long.
    for (int32_t sum = 0; sum < listLength; sum += 2) {
        tags.push_back(s.readTag());
        // Each bare tag is given a dummy length so the next readTag is allowed; the tag stays open
        // on the stack.
        s.State().setDummyLengthProcessed();
    }
    EXPECT_EQ(tags, (std::vector<int32_t>{0x5F0E, 0x5F10}));
    EXPECT_TRUE(s.State().isReadingValue());

    EXPECT_EQ(s.readTag(), 0x5F0E);
    EXPECT_EQ(s.readLength(), 2);
    EXPECT_EQ(s.readValue(), (Bytes{0x41, 0x42}));
    EXPECT_EQ(s.readTag(), 0x5F10);
    EXPECT_EQ(s.readLength(), 1);
    EXPECT_EQ(s.readValue(), Bytes{0x43});
    // The bare tags stay open, as the decoders expect.
    EXPECT_EQ(s.State().depth(), 3u);
    EXPECT_EQ(s.bytesAvailable(), 0);
}

TEST(TLVStreamTest, ValueOfAnObjectWithoutLengthIsRefused)
{
    // The dummy length leaves the length unknown, and readValue refuses it without consuming the 2
    // remaining bytes.
    TTLVStream s(Bytes{0x5C, 0x01, 0x02});
    s.readTag();
    s.State().setDummyLengthProcessed();
    // The open length would otherwise ask for 2 GiB.
    expectTLVError([&] { s.readValue(); }, "TLV value exceeds the data");
    EXPECT_EQ(s.bytesAvailable(), 2);

    // No tag was read, so the dummy length has nothing to mark and the state is still at the start
    // of a tag.
    TTLVStream empty(Bytes{0x01});
    empty.State().setDummyLengthProcessed();
    expectTLVError([&] { empty.readValue(); }, "Not reading value");
}

// Each level wraps v in 0x30 with a short length or 0x82 and two bytes, so v must stay below 65536
// bytes.
Bytes nested(int levels, const Bytes& inner)
{
    Bytes v = inner;
    for (int i = 0; i < levels; ++i) {
        Bytes head = {0x30};
        if (v.size() < 0x80) {
            head.push_back(static_cast<uint8_t>(v.size()));
        } else {
            head.insert(head.end(),
                        {0x82, static_cast<uint8_t>(v.size() >> 8), static_cast<uint8_t>(v.size())});
        }
        v = cat(head, v);
    }
    return v;
}

TEST(TLVStreamTest, NestingDepthIsBounded)
{
    const Bytes leaf = {0x5F, 0x1F, 0x01, 0x41};
    // Deep but allowed.
    {
        // kTLVMaxNesting - 1 wrappers plus the leaf make exactly kTLVMaxNesting open objects, the
        // deepest allowed.
        TTLVStream s(nested(static_cast<int>(kTLVMaxNesting) - 1, leaf));
        ASSERT_TRUE(s.skipToTag(0x5F1F));
        EXPECT_EQ(s.State().depth(), kTLVMaxNesting);
        EXPECT_EQ(s.readLength(), 1);
        EXPECT_EQ(s.readValue(), Bytes{0x41});
        // Completing the leaf completes every enclosing object.
        EXPECT_TRUE(s.State().state().isEmpty());
    }
    // One level more: readTag refuses, the search reports not found.
    {
        const Bytes data = nested(static_cast<int>(kTLVMaxNesting), leaf);
        TTLVStream s(data);
        // Opens kTLVMaxNesting wrappers by hand, so the next tag would be one level past the
        // bound.
        for (std::size_t i = 0; i < kTLVMaxNesting; ++i) {
            s.readTag();
            s.readLength();
        }
        const int32_t left = s.bytesAvailable();
        expectTLVError([&] { s.readTag(); }, "TLV data nested too deeply");
        EXPECT_EQ(s.bytesAvailable(), left);
        TTLVStream t(data);
        // skipToTag meets the same refusal and reports false instead of throwing.
        EXPECT_FALSE(t.skipToTag(0x5F1F));
    }
    // A long tag list opens one object per listed tag.
    {
        Bytes data;
        // kTLVMaxNesting + 1 one-byte tags; the last one would exceed the bound.
        for (std::size_t i = 0; i <= kTLVMaxNesting; ++i) data.push_back(0x80);
        TTLVStream s(data);
        for (std::size_t i = 0; i < kTLVMaxNesting; ++i) {
            s.readTag();
            s.State().setDummyLengthProcessed();
        }
        expectTLVError([&] { s.readTag(); }, "TLV data nested too deeply");
    }
}

struct SkipCase {
    const char* name;
    Bytes data;
    bool found;
    Bytes valueAfter;  // value of the found object
};

// Each case names where 0x5F1F lies, if anywhere; broken data ends the search with false, never an
// exception.
TEST(TLVStreamTest, SkipToTagSearchesDepthFirst)
{
    // 400 three-byte primitives, 1200 bytes, to skip before the target.
    Bytes manyPrimitives;
    for (int i = 0; i < 400; ++i) manyPrimitives.insert(manyPrimitives.end(), {0x02, 0x01, 0x00});
    // Empty objects, primitive and constructed, each closed as it is passed.
    Bytes manyEmpty;
    // 300 pairs of an empty primitive and an empty constructed object, 1200 bytes.
    for (int i = 0; i < 300; ++i) manyEmpty.insert(manyEmpty.end(), {0x04, 0x00, 0x61, 0x00});
    // In the last case 0x61 announces 255 bytes: 252 bytes (63 empty pairs) plus the 3-byte empty
    // 0x5F1F fill it exactly.
    const SkipCase cases[] = {
        {"at once", {0x5F, 0x1F, 0x02, 0x41, 0x42}, true, {0x41, 0x42}},
        {"after a primitive", {0x02, 0x01, 0x05, 0x5F, 0x1F, 0x02, 0x41, 0x42}, true, {0x41, 0x42}},
        {"not there", {0x02, 0x01, 0x05}, false, {}},
        {"empty data", {}, false, {}},
        {"inside a constructed object",
         {0x02, 0x01, 0x07, 0x61, 0x08, 0x02, 0x01, 0x05, 0x5F, 0x1F, 0x02, 0x41, 0x42},
         true,
         {0x41, 0x42}},
        {"primitive 5F1F value is not searched",
         {0x04, 0x03, 0x5F, 0x1F, 0x00, 0x5F, 0x1F, 0x01, 0x43},
         true,
         {0x43}},
        {"primitive cut short", {0x02, 0x06, 0x01, 0x02, 0x5F, 0x1F, 0x00}, false, {}},
        {"broken tag", {0x02, 0x01, 0x05, 0x5F}, false, {}},
        {"many objects skipped", cat(manyPrimitives, {0x5F, 0x1F, 0x01, 0x44}), true, {0x44}},
        {"many empty objects skipped", cat(manyEmpty, {0x5F, 0x1F, 0x01, 0x45}), true, {0x45}},
        {"empty objects inside a constructed object",
         cat(cat({0x61, 0x81, 0xFF}, Bytes(manyEmpty.begin(), manyEmpty.begin() + 252)), {0x5F, 0x1F, 0x00}),
         true,
         {}},
    };
    for (const auto& c : cases) {
        TTLVStream s(c.data);
        // On success the stream stands just after the found tag, ready for its length.
        ASSERT_EQ(s.skipToTag(0x5F1F), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_TRUE(s.State().isAtStartOfLength()) << c.name;
        EXPECT_EQ(s.State().getTag(), 0x5F1F) << c.name;
        const int32_t length = s.readLength();
        EXPECT_EQ(length, static_cast<int32_t>(c.valueAfter.size())) << c.name;
        EXPECT_EQ(s.readValue(), c.valueAfter) << c.name;
        // Reading the found value closes it, leaving at most its enclosing object open.
        EXPECT_LE(s.State().depth(), 1u) << c.name;
    }
}

// Both objects carry tag 0x5F1F, so finding 0x42 shows the search moved past the first.
TEST(TLVStreamTest, SkipToTagFinishesAnObjectAlreadyBegun)
{
    const Bytes data = {0x5F, 0x1F, 0x01, 0x41, 0x5F, 0x1F, 0x01, 0x42};
    // Tag read, length not: the search must not find the same object again.
    TTLVStream a(data);
    a.readTag();
    ASSERT_TRUE(a.skipToTag(0x5F1F));
    a.readLength();
    EXPECT_EQ(a.readValue(), Bytes{0x42});
    // Inside a primitive value.
    TTLVStream b(data);
    b.readTag();
    b.readLength();
    ASSERT_TRUE(b.skipToTag(0x5F1F));
    b.readLength();
    EXPECT_EQ(b.readValue(), Bytes{0x42});
    // Inside a constructed value: goes on with its children.
    TTLVStream c(Bytes{0x61, 0x06, 0x02, 0x01, 0x00, 0x5F, 0x1F, 0x00});
    // The search resumes inside 0x61's value and skips the 02 01 00 child to reach 0x5F1F.
    c.readTag();
    c.readLength();
    EXPECT_TRUE(c.skipToTag(0x5F1F));
}

TEST(TLVStreamTest, RawReadsMoveOnlyThePosition)
{
    // The seven value bytes are read raw: 0x1234 big-endian, FF FF FF FE as -2, then AA.
    TTLVStream s(Bytes{0x04, 0x07, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 0xAA});
    s.readTag();
    s.readLength();
    EXPECT_EQ(s.readInt16(), 0x1234);
    EXPECT_EQ(s.readInt32(), -2);
    EXPECT_EQ(s.readByte(), 0xAA);
    // Past the end, each raw read gives 0.
    EXPECT_EQ(s.readByte(), 0);
    EXPECT_EQ(s.readInt16(), 0);
    EXPECT_EQ(s.readInt32(), 0);
    EXPECT_TRUE(s.State().isReadingValue());
    // Raw reads do not update the state, so all 7 value bytes still count as left.
    EXPECT_EQ(s.State().getValueBytesLeft(), 7);

    TTLVStream t(Bytes{1, 2, 3, 4, 5});
    // skip returns how many bytes it moved: 0 for zero or negative counts, and 0 once at the end.
    EXPECT_EQ(t.skip(0), 0);
    EXPECT_EQ(t.skip(-3), 0);
    EXPECT_EQ(t.skip(1), 1);
    EXPECT_TRUE(t.RawRead(0).empty());
    EXPECT_EQ(t.RawRead(2), (Bytes{2, 3}));
    // RawRead takes what is left when asked for more: two bytes of the ten requested.
    EXPECT_EQ(t.RawRead(10), (Bytes{4, 5}));
    EXPECT_EQ(t.skip(5), 0);
    EXPECT_EQ(t.directStream().position(), 5u);

    // Too few bytes for an integer: 0, and what was there is consumed.
    TTLVStream u(Bytes{0x12});
    EXPECT_EQ(u.readInt16(), 0);
    EXPECT_EQ(u.bytesAvailable(), 0);
    TTLVStream v(Bytes{1, 2, 3});
    EXPECT_EQ(v.readInt32(), 0);
    EXPECT_EQ(v.bytesAvailable(), 0);
    // Callers take the 16-bit value as unsigned.
    TTLVStream w(Bytes{0xFF, 0xFE});
    EXPECT_EQ(w.readInt16(), 0xFFFE);
}

// skipValue returns 0 unless a value is being read, and then skips that value's remaining bytes.
TEST(TLVStreamTest, SkipValue)
{
    TTLVStream s(Bytes{0x04, 0x03, 1, 2, 3, 0x61, 0x00});
    EXPECT_EQ(s.skipValue(), 0);  // at the start of a tag
    s.readTag();
    EXPECT_EQ(s.skipValue(), 0);  // at the start of a length
    s.readLength();
    EXPECT_EQ(s.skipValue(), 3);
    EXPECT_EQ(s.bytesAvailable(), 2);
    // The state does not move with it.
    EXPECT_TRUE(s.State().isReadingValue());
    EXPECT_EQ(s.State().getValueBytesLeft(), 3);

    // Fewer bytes than the value has left: what remains.
    TTLVStream t(Bytes{0x5C, 0x00, 0x5F, 0x01, 0x01});
    t.readTag();
    t.State().setDummyLengthProcessed();
    // The dummy length leaves the value size open, so the 4 remaining bytes are all skipped.
    EXPECT_EQ(t.skipValue(), 4);
}

TEST(TLVStreamTest, SplitTakesAnIndependentStretch)
{
    // The 0x04 value holds the complete object 80 01 09 and one more byte, 0xEE.
    TTLVStream s(Bytes{0x04, 0x04, 0x80, 0x01, 0x09, 0xEE});
    s.readTag();
    s.readLength();
    // split removes 3 bytes from this stream into a new stream with a fresh state at the start of
    // a tag.
    auto part = s.split(3);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->bytesAvailable(), 3);
    EXPECT_EQ(s.bytesAvailable(), 1);
    EXPECT_TRUE(s.State().isReadingValue());
    EXPECT_TRUE(part->State().isAtStartOfTag());
    EXPECT_EQ(part->readTag(), 0x80);
    EXPECT_EQ(part->readLength(), 1);
    EXPECT_EQ(part->readValue(), Bytes{9});
    EXPECT_EQ(s.readByte(), 0xEE);

    // A count beyond what is left takes all of it; a negative count takes nothing.
    auto rest = s.split(10);
    EXPECT_EQ(rest->bytesAvailable(), 0);
    TTLVStream t(Bytes{1, 2, 3, 4});
    EXPECT_EQ(t.split(10)->bytesAvailable(), 4);
    EXPECT_EQ(t.bytesAvailable(), 0);
    TTLVStream u(Bytes{1, 2});
    EXPECT_EQ(u.split(-1)->bytesAvailable(), 0);
    EXPECT_EQ(u.bytesAvailable(), 2);
}

// A fresh state reports -1 for tag, length and bytes left; updates with nothing open change
// nothing.
TEST(TLVStreamTest, StateCreditsAndSentinel)
{
    TTLVInputState st;
    EXPECT_TRUE(st.isAtStartOfTag());
    EXPECT_EQ(st.getTag(), -1);
    EXPECT_EQ(st.getLength(), -1);
    EXPECT_EQ(st.getValueBytesLeft(), -1);
    st.setLengthProcessed(5, 1);  // nothing open: nothing changes
    EXPECT_TRUE(st.isAtStartOfTag());
    st.updateValueBytesProcessed(3);
    EXPECT_TRUE(st.isAtStartOfTag());

    // Tag and length bytes of a child count toward the parent: 1 for 0x80's tag and 1 for its
    // length make 2 of 0x61's 6.
    st.setTagProcessed(0x61, 1);
    st.setLengthProcessed(6, 1);
    st.setTagProcessed(0x80, 1);  // credits 0x61 with 1
    EXPECT_EQ(st.depth(), 2u);
    st.setLengthProcessed(2, 1);      // credits 0x61 with 1
    // 3 exceeds the 2 bytes 0x80 has left, so the update is dropped rather than clamped.
    st.updateValueBytesProcessed(3);  // more than 0x80 has left: ignored
    EXPECT_EQ(st.getValueBytesLeft(), 2);
    st.updateValueBytesProcessed(1);
    EXPECT_TRUE(st.isReadingValue());
    // Closing 0x80 credits its 2 value bytes to 0x61: 2 + 2 = 4 of 6, leaving 2.
    st.updateValueBytesProcessed(1);  // 0x80 completes, 0x61 gets 2 more: 4 of 6
    EXPECT_TRUE(st.isAtStartOfTag());
    EXPECT_EQ(st.getTag(), 0x61);
    EXPECT_EQ(st.getValueBytesLeft(), 2);

    // peek and pop on an empty stack return an empty struct rather than throwing.
    TLSStack stack;
    EXPECT_TRUE(stack.peek().IsEmpty());
    EXPECT_TRUE(stack.pop().IsEmpty());
    EXPECT_EQ(stack.size(), 0u);
    stack.push(TTLSStruct(0x30));
    EXPECT_FALSE(stack.peek().IsEmpty());
    EXPECT_EQ(stack.pop().tag, 0x30);
    EXPECT_TRUE(stack.peek().IsEmpty());

    TTLSStruct open(0x5C);
    open.updateVBytesRead(kTLVLengthUnknown);
    // Adding to a count already at the unknown sentinel keeps the sentinel instead of wrapping.
    open.updateVBytesRead(10);  // saturates rather than overflowing
    EXPECT_EQ(open.valueBytesRead, kTLVLengthUnknown);
}

// Returns the length and sets size to the bytes its field took; only the short form, 0x81 and 0x82
// are decoded.
TEST(TLVHelpersTest, DecodeBerLength)
{
    struct Case {
        Bytes data;
        int32_t length;
        uint16_t size;
    };
    const Case cases[] = {
        {{0x05, 0xAA}, 5, 1},
        {{0x7F}, 127, 1},
        {{0x81, 0x80}, 128, 2},
        {{0x82, 0x01, 0x00}, 256, 3},
        {{0x82, 0xFF, 0xFF, 0x00}, 65535, 3},
        {{}, 0, 0},
        {{0x80}, 0, 0},
        {{0x81}, 0, 0},
        {{0x82, 0x01}, 0, 0},
        {{0x83, 0x01, 0x00, 0x00}, 0, 0},
        {{0x84, 0x00, 0x00, 0x01, 0x00}, 0, 0},
    };
    for (const auto& c : cases) {
        // size starts at 99 so each case shows it is written, including 0 on failure.
        uint16_t size = 99;
        EXPECT_EQ(decodeBerLength(c.data, size), c.length) << hexDump(c.data);
        EXPECT_EQ(size, c.size) << hexDump(c.data);
    }
}

TEST(TLVHelpersTest, HexDumpAndByteHelpers)
{
    Bytes forty(40);
    for (std::size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<uint8_t>(i);
    std::string first32;
    for (std::size_t i = 0; i < 32; ++i) first32 += byteHexDigits(static_cast<uint8_t>(i));

    struct Case {
        Bytes data;
        bool withCount;
        int32_t maxCount;
        std::string text;
    };
    // Hex is lowercase; the counted prefix shows how many bytes were dumped, and a maxCount of 0
    // or -1 dumps everything.
    const Case cases[] = {
        {{0x01, 0xAB}, false, 0, "01ab"},
        {{0x01, 0xAB}, true, 0, "( 2 ) : 01ab"},
        {{}, true, 0, "( 0 ) : "},
        {{}, false, 0, ""},
        {{0x00, 0xFF, 0x10}, false, 2, "00ff"},
        {{0x00, 0xFF, 0x10}, false, 3, "00ff10"},
        {{0x00, 0xFF, 0x10}, false, 5, "00ff10"},
        {{0x00, 0xFF, 0x10}, true, -1, "( 3 ) : 00ff10"},
        {forty, true, 32, "( 32 ) : " + first32},
    };
    for (const auto& c : cases) EXPECT_EQ(hexDump(c.data, c.withCount, c.maxCount), c.text);

    EXPECT_EQ(byteHexDigits(0x00), "00");
    EXPECT_EQ(byteHexDigits(0x9F), "9f");
    EXPECT_EQ(byteHexDigits(0xFF), "ff");
    EXPECT_EQ(lowByte(0x011E), 0x1E);
    EXPECT_EQ(highByte(0x011E), 0x01);
    EXPECT_EQ(highByte(0x00FF), 0x00);

    // A tag is constructed when bit 0x20 of its leading byte is set, however many bytes it has:
    // 0x7F and 0xBF have it, 0x5F and 0x80 do not.
    const std::pair<int32_t, bool> tags[] = {
        {0, false},       {0x04, false},   {0x20, true},   {0x30, true},
        {0x61, true},     {0x5F1F, false}, {0x7F61, true}, {0x5F0101, false},
        {0x7F0101, true}, {0xA0, true},    {0x80, false},  {static_cast<int32_t>(0xBF010101u), true},
    };
    for (const auto& [tag, constructed] : tags) EXPECT_EQ(isConstructedTag(tag), constructed) << tag;
}

}  // namespace
