// The chip file root: outer tag check, outer length, what the decoder sees,
// which faults are recorded and which raise, and the error records.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip_reading/icao/ICAOCOMFile.h"
#include "chip_reading/icao/ICAODG11File.h"
#include "chip_reading/icao/ICAODG1File.h"
#include "chip_reading/lds/Datagroup.h"
#include "chip_reading/lds/uComFileBase.h"
#include "tests/chip_reading/support/files_fixtures.h"

using namespace sorvane;
using filetest::hex;

namespace {

// A data group that records what its decoder was given, or misuses the
// stream as told.
class TProbeFile : public TDataGroup {
public:
    enum class Mode { ReadAll, OutOfOrder, CutShort, OtherError };

    TProbeFile(TLDSCreateKey key, TTLVByteArray data, Mode mode)
        : TDataGroup(key, {0x61, 0x62}, std::move(data)), fMode(mode)
    {
    }
    std::string_view className() const override { return "TProbeFile"; }

    std::vector<std::string> calls;
    TTLVByteArray seen;

protected:
    void afterCreate() override { calls.push_back("afterCreate"); }
    void readContents(TTLVStream& s) override
    {
        calls.push_back("readContents");
        switch (fMode) {
            case Mode::ReadAll:
                seen = s.RawRead(s.bytesAvailable());
                break;
            case Mode::OutOfOrder:
                s.readTag();
                s.readValue();  // no length read
                break;
            case Mode::CutShort:
                s.readTag();
                readLDSLength(s);
                seen = s.readValue();
                break;
            case Mode::OtherError:
                throw std::runtime_error("decoder failed");
        }
    }

private:
    Mode fMode;
};

std::unique_ptr<TProbeFile> probe(const std::string& hexBytes,
                                  TProbeFile::Mode mode = TProbeFile::Mode::ReadAll)
{
    return createLDSFile<TProbeFile>(hex(hexBytes), mode);
}

std::string raisedText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ETLVException& e) {
        return e.what();
    }
    return "<nothing raised>";
}

}  // namespace

TEST(LdsFileBase, WrongOuterTagRaisesWithPrincipalAndFoundTag)
{
    // DG2's outer tag given to DG1, and DG1's to EF.COM.
    EXPECT_EQ(raisedText([] { TICAODG1File::Create(hex("75 03 7F 61 00")); }), "Tags do not match 97 - 117");
    EXPECT_EQ(raisedText([] { TICAOCOMFile::Create(filetest::dg1("X")); }), "Tags do not match 96 - 97");
    // The second accepted tag is as good as the first.
    EXPECT_EQ(probe("62 01 41")->seen, hex("41"));
}

TEST(LdsFileBase, DataWithoutATagRaises)
{
    EXPECT_THROW(probe(""), ETLVException);
    EXPECT_THROW(probe("00 FF 00"), ETLVException);  // padding only
    EXPECT_THROW(probe("5F"), ETLVException);        // a tag cut short
}

TEST(LdsFileBase, DecoderSeesTheOuterValueOnlyAfterAfterCreate)
{
    const auto file = probe("61 03 41 42 43 99 98");
    EXPECT_EQ(file->calls, (std::vector<std::string>{"afterCreate", "readContents"}));
    EXPECT_EQ(file->seen, hex("41 42 43"));
    EXPECT_EQ(file->outerLength(), 3);
    // Bytes after the outer object are kept, not decoded.
    EXPECT_EQ(file->rawBytes(), hex("61 03 41 42 43 99 98"));
    EXPECT_TRUE(file->Errors().empty());

    const auto longForm = probe("61 81 02 41 42");
    EXPECT_EQ(longForm->seen, hex("41 42"));
    EXPECT_EQ(longForm->outerLength(), 2);

    const auto tagOnly = probe("61");
    EXPECT_TRUE(tagOnly->seen.empty());
    EXPECT_TRUE(tagOnly->Errors().empty());
}

TEST(LdsFileBase, OuterLengthFaultsAreRecorded)
{
    // A file cut short: the fault is noted and what is there is decoded.
    const auto cut = probe("61 10 41 42");
    ASSERT_EQ(cut->Errors().size(), 1u);
    EXPECT_EQ(cut->Errors()[0].aType, lfeWrongLength);
    EXPECT_EQ(cut->Errors()[0].msg,
              "Outer length exceeds the data, announced %d, present %d  - (TProbeFile)");
    EXPECT_EQ(cut->Errors()[0].p1, 16);
    EXPECT_EQ(cut->Errors()[0].p2, 2);
    EXPECT_EQ(cut->seen, hex("41 42"));
    EXPECT_EQ(cut->outerLength(), 16);

    // A length near 2^32 is a fault, never a size to allocate.
    const auto huge = probe("61 84 FF FF FF F0 41");
    ASSERT_EQ(huge->Errors().size(), 1u);
    EXPECT_EQ(huge->Errors()[0].aType, lfeWrongLength);
    EXPECT_EQ(huge->calls, (std::vector<std::string>{"afterCreate"}));

    // A length field that is cut short or has five bytes: nothing to decode.
    for (const char* bytes : {"61 82 01", "61 85 00 00 00 00 01 41"}) {
        const auto broken = probe(bytes);
        ASSERT_EQ(broken->Errors().size(), 1u) << bytes;
        EXPECT_EQ(broken->Errors()[0].aType, lfeWrongLength) << bytes;
        EXPECT_EQ(broken->calls, (std::vector<std::string>{"afterCreate"})) << bytes;
    }
}

TEST(LdsFileBase, StreamUsedOutOfOrderRaisesButDataCutShortIsRecorded)
{
    EXPECT_EQ(raisedText([] { probe("61 03 5F 0E 00", TProbeFile::Mode::OutOfOrder); }), "Not reading value");

    // An inner length beyond the value: one read error, the object is built.
    const auto cut = probe("61 04 5F 0E 05 41", TProbeFile::Mode::CutShort);
    ASSERT_EQ(cut->Errors().size(), 1u);
    EXPECT_EQ(cut->Errors()[0].aType, lfeReadError);
    EXPECT_EQ(cut->Errors()[0].msg, "TLV length exceeds the data  - (TProbeFile)");
    EXPECT_EQ(cut->Errors()[0].p1, 2);  // read position in the value
    EXPECT_EQ(cut->Errors()[0].p2, 2);  // bytes left there

    // Data that ends right after a tag: a fault, not a stream left waiting.
    const auto noLength = probe("61 02 5F 0E", TProbeFile::Mode::CutShort);
    ASSERT_EQ(noLength->Errors().size(), 1u);
    EXPECT_EQ(noLength->Errors()[0].msg, "No length left in TLV data  - (TProbeFile)");

    // Other exceptions of a decoder leave the constructor.
    EXPECT_THROW(probe("61 00", TProbeFile::Mode::OtherError), std::runtime_error);
}

TEST(LdsFileBase, AddErrorKeepsTheFormatTextAndNumbers)
{
    const auto dg11 = TICAODG11File::Create(hex("6B 02 5C 00"));
    ASSERT_TRUE(dg11->Errors().empty());
    const TLDSError returned =
        dg11->addError(lfeUnexpectedTag, "Wrong list tag, expected %d, got %d", 92, 93);
    ASSERT_EQ(dg11->Errors().size(), 1u);
    const TLDSError& stored = dg11->Errors()[0];
    EXPECT_EQ(stored.msg, "Wrong list tag, expected %d, got %d  - (TICAODG11File)");
    EXPECT_EQ(stored.aType, lfeUnexpectedTag);
    EXPECT_EQ(stored.p1, 92);
    EXPECT_EQ(stored.p2, 93);
    EXPECT_EQ(returned.msg, stored.msg);
}

TEST(LdsFileBase, DataGroupListHelpers)
{
    const TComDGList list{14, 1, -1, 2};
    EXPECT_TRUE(dgListContains(list, 14));
    EXPECT_TRUE(dgListContains(list, -1));
    EXPECT_FALSE(dgListContains(list, 3));
    EXPECT_FALSE(dgListContains({}, 1));
    EXPECT_EQ(sortedDGList(list), (TComDGList{-1, 1, 2, 14}));
}
