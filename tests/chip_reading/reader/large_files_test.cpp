// Whole sessions with files past 32 and 64 KB against the test chip: a real
// face read with the odd READ BINARY in plain and under 3DES and AES secure
// messaging, whichever data object the chip answers in and also when its 53
// object states the whole rest of the file; a chip without the odd READ
// BINARY loses that file only; and a group named many times is read once.
#include <gtest/gtest.h>

#include "session_fixtures.h"

using namespace sorvane;
using namespace sessionfix;

namespace {

struct OddCase {
    const char* name;
    ChipKind kind;
    uint8_t responseDo;  // the object the chip answers B1 in under secure messaging
    testchip::OddReadAnswer answer = testchip::OddReadAnswer::Fitted;
    std::size_t dg2Size = 0;  // 0: the drawn face of about 78 KB
};

class LargeFace : public testing::TestWithParam<OddCase> {};

}  // namespace

TEST_P(LargeFace, IsReadWholeWithTheOddReadBinaryAndDecoded)
{
    const OddCase& c = GetParam();
    Session s(ChipSpec{.kind = c.kind, .dg2Size = c.dg2Size, .faceQuality = c.dg2Size ? 0 : 94});
    s.chip.updateProfile([&](testchip::Profile& p) {
        p.oddInsResponseDo = c.responseDo;
        p.oddReadAnswer = c.answer;
    });
    const std::size_t faceSize = s.files.at(0x0102).size();
    ASSERT_GT(faceSize, 0xFFFFu) << "the face's length takes the 83 form";

    auto reader = s.makeReader();
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_TRUE(rs.internalErrorList.empty()) << rs.dumpErrors();
    expectWholeCheckedFace(s, rs, *result);

    const bool secured = c.kind != ChipKind::PlainPassport;
    std::size_t odd = 0;
    std::size_t longer = 0;  // answers whose 53 object states more than they hold
    for (const testchip::Exchange& x : s.chip.exchanges()) {
        if (!x.plain) continue;
        const testchip::Command& p = *x.plain;
        if (p.ins == 0xB0) {
            EXPECT_EQ(0, p.p1 & 0x80) << "P1's top bit names a short file identifier";
        }
        if (p.ins != 0xB1) continue;
        ++odd;
        // 54 with the offset (past 32767) in the command, sent in DO85; the
        // answer in whichever object the chip chose.
        ASSERT_GE(p.data.size(), 4u);
        EXPECT_EQ(0x54, p.data[0]);
        ASSERT_EQ(p.data.size(), 2u + p.data[1]);
        uint32_t offset = 0;
        for (std::size_t i = 2; i < p.data.size(); ++i) offset = offset << 8 | p.data[i];
        EXPECT_GT(offset, 0x7FFFu);
        if (secured) {
            EXPECT_EQ(0x85, x.command.at(5));
            EXPECT_EQ(c.responseDo, x.response.at(0));
        }
        EXPECT_LE(x.response.size(), 256u + 2u) << "an answer fits a short response";
        const TFileHeader object = decodeFileHeader(x.answer.data);
        ASSERT_TRUE(object.contentLength);
        if (c.answer == testchip::OddReadAnswer::RestOfFile) {
            EXPECT_EQ(faceSize - offset, *object.contentLength);
        }
        if (*object.contentLength > static_cast<int64_t>(x.answer.data.size()) - object.size) ++longer;
    }
    EXPECT_GT(odd, 100u);
    if (c.answer == testchip::OddReadAnswer::RestOfFile) {
        EXPECT_GE(longer, odd - 1) << "all but the last answer are cut at Ne";
    } else {
        EXPECT_EQ(0u, longer);
    }
}

// RestOfFile: as vsmartcard's emulated passport and nPA card answer; its 53
// object's length takes the 83 form while more than 64 KB are left.
INSTANTIATE_TEST_SUITE_P(OddReadBinary, LargeFace,
                         testing::Values(OddCase{"Bac3desDo85", ChipKind::BacPassport, 0x85},
                                         OddCase{"Bac3desDo87", ChipKind::BacPassport, 0x87},
                                         OddCase{"PaceAesDo85", ChipKind::PacePassport, 0x85},
                                         OddCase{"PaceAesDo87", ChipKind::PacePassport, 0x87},
                                         OddCase{"PlainRestOfFile", ChipKind::PlainPassport, 0x85,
                                                 testchip::OddReadAnswer::RestOfFile, 200000},
                                         OddCase{"Bac3desRestOfFile", ChipKind::BacPassport, 0x85,
                                                 testchip::OddReadAnswer::RestOfFile},
                                         OddCase{"PaceAesRestOfFile", ChipKind::PacePassport, 0x87,
                                                 testchip::OddReadAnswer::RestOfFile, 200000}),
                         [](const testing::TestParamInfo<OddCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(LargeFiles, AChipWithoutTheOddReadBinaryLosesThatFileOnly)
{
    Session s(ChipSpec{.faceQuality = 89});
    s.chip.updateProfile([](testchip::Profile& p) { p.oddReadBinary = false; });
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();

    expectFaceLostToRefusedOddRead(rs);
    EXPECT_EQ(asPASSED, rs.authenticationResults.activeAuth.state) << "the session goes on after the file";
}

TEST(LargeFiles, AGroupNamedManyTimesIsReadOnce)
{
    // Without EF.SOD the groups come from EF.COM, which names DG2 ten times.
    Session s(ChipSpec{.extraComTags = Bytes(9, 0x75), .withoutSod = true});
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();
    ASSERT_TRUE(rs.rawDGS.contains(2)) << rs.dumpErrors();

    std::size_t faceSelections = 0;
    for (const testchip::Exchange& x : s.chip.exchanges())
        if (x.plain && x.plain->ins == 0xA4 && x.plain->data == Bytes{0x01, 0x02}) ++faceSelections;
    EXPECT_EQ(1u, faceSelections);
}
