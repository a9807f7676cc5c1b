// What a read records when things go wrong: every error it can record has
// words (over each fault of the chip and of the card's way to us), a DG1
// that was not read breaks the read as one that does not parse does, and a
// card that goes is one breaking record after which nothing more is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "chip_reading/result/uScanSessionResultDataHelper.h"
#include "session_fixtures.h"

using namespace sorvane;
using namespace sessionfix;

namespace {

using Kind = testchip::Tamper::Kind;

// The session's chip, with the card's way to us failing from the n-th
// command on (1 is the first) in the way `fault` says.
class CutAt : public TCardTransport {
public:
    CutAt(TCardTransport& inner, int n, TCardFault fault) : fInner(inner), fN(n), fFault(fault) {}
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) override
    {
        if (++sent < fN) return fInner.SendPduToCard(command, until);
        return TCardAnswer::faulted(fFault, "the way to the card failed here");
    }
    int sent = 0;

private:
    TCardTransport& fInner;
    int fN;
    TCardFault fFault;
};

// One chip, then another in its place from the command at which the first
// is taken away (a TakenAway rule): the card swapped under the read.
class Swapped : public TCardTransport {
public:
    Swapped(testchip::TestChip& first, testchip::TestChip& second) : fFirst(first), fSecond(second) {}
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit) override
    {
        if (!fSwapped) {
            Bytes answer = fFirst.process(command);
            if (!fFirst.takeCardFault()) return answer;
            fSwapped = true;
        }
        return fSecond.process(command);
    }

private:
    testchip::TestChip& fFirst;
    testchip::TestChip& fSecond;
    bool fSwapped = false;
};

struct FaultCase {
    const char* name;
    ChipSpec spec;
    std::function<void(Session&)> arrange;  // tampers, settings
    int cutAt = 0;                          // 0: the card's way never fails
    TCardFault cut = TCardFault::cardGone;
};

class EveryError : public testing::TestWithParam<FaultCase> {};

testchip::Tamper onFace(Kind kind, uint16_t sw = 0x6A82)
{
    return {.kind = kind, .ins = 0xB0, .file = 0x0102, .sw = sw};
}

// The chip opens with another key than the one the MRZ gives.
void wrongKey(Session& s)
{
    static const std::string other = "L898902C<369080619406237";
    s.chip.updateProfile([](testchip::Profile& p) { p.mrzKey = other; });
}

std::function<void(Session&)> tamper(testchip::Tamper t)
{
    return [t](Session& s) { s.chip.addTamper(t); };
}

const FaultCase kFaults[] = {
    {"WrongKeyBac", {}, wrongKey},
    {"WrongKeyPace", {.kind = ChipKind::PacePassport}, wrongKey},
    {"WrongKeyBap", {.kind = ChipKind::BapLicence}, wrongKey},
    {"ApplicationRefused", {}, tamper({.kind = Kind::Status, .ins = 0xA4, .persistent = true, .sw = 0x6A82})},
    {"ShortChallenge", {}, tamper({.kind = Kind::ShortChallenge, .ins = 0x84})},
    {"WrongRndIfd", {}, tamper({.kind = Kind::WrongRndIfd, .ins = 0x82})},
    {"ShortAuthAnswer", {}, tamper({.kind = Kind::ShortAuthAnswer, .ins = 0x82, .length = 20})},
    {"AuthMacFlipped", {}, tamper({.kind = Kind::FlipMac, .ins = 0x82})},
    {"FlipMac", {}, tamper(onFace(Kind::FlipMac))},
    {"MacLength0", {}, tamper(onFace(Kind::MacLength0))},
    {"MacLength4", {}, tamper(onFace(Kind::MacLength4))},
    {"OmitDo99", {}, tamper(onFace(Kind::OmitDo99))},
    {"InnerEndOfFile", {}, tamper(onFace(Kind::InnerEndOfFile))},
    {"BadIndicator", {}, tamper(onFace(Kind::BadIndicator))},
    {"NoPadding", {}, tamper(onFace(Kind::NoPadding))},
    {"Do87TooLong", {}, tamper(onFace(Kind::Do87TooLong))},
    {"PlainStatus", {}, tamper(onFace(Kind::PlainStatus, 0x6982))},
    {"EmptyRead", {}, tamper(onFace(Kind::EmptyRead))},
    {"FaceRefused", {}, tamper(onFace(Kind::Status, 0x6982))},
    {"ComRefused", {}, tamper({.kind = Kind::Status, .ins = 0xB0, .file = 0x011E, .sw = 0x6982})},
    {"DamagedFace", {.brokenDGs = {2}}, nullptr},
    {"AlteredFace", {.alteredDGs = {2}}, nullptr},
    {"ForeignAAKey", {.foreignAAKey = true}, nullptr},
    {"TimeLimit", {}, [](Session& s) { s.config.setInt(csSessionTimeLimitMs, 1); }},
    {"GoneAtTheApplication", {}, nullptr, 1},
    {"GoneInTheSecurityFiles", {}, nullptr, 4},
    {"GoneAtTheChallenge", {}, nullptr, 7},
    {"GoneAtTheAuthentication", {}, nullptr, 8},
    {"GoneInPace", {.kind = ChipKind::PacePassport}, nullptr, 5},
    {"GoneInTheFiles", {}, nullptr, 12},
    {"GoneLate", {}, nullptr, 20},
    {"ReaderGone", {}, nullptr, 12, TCardFault::readerGone},
    {"ServiceGone", {}, nullptr, 12, TCardFault::serviceGone},
    {"Mute", {}, nullptr, 12, TCardFault::mute},
    {"Stopped", {}, nullptr, 12, TCardFault::stopped},
    {"ExchangeFailed", {}, nullptr, 12, TCardFault::failed},
};

// Whether any of the session's errors breaks the read.
bool breaks(const TReadSessionResult& rs)
{
    return std::any_of(rs.internalErrorList.begin(), rs.internalErrorList.end(),
                       [](const TTagError& e) { return e.breaking; });
}

}  // namespace

TEST_P(EveryError, HasWords)
{
    const FaultCase& c = GetParam();
    Session s(c.spec);
    if (c.arrange) c.arrange(s);
    CutAt cut(s.transport, c.cutAt > 0 ? c.cutAt : 1 << 30, c.cut);
    std::unique_ptr<TMRTDReader> reader = s.makeReader(cut);
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = reader->sessionResults();
    ASSERT_FALSE(rs.internalErrorList.empty()) << "the fault left no record";
    for (const TTagError& e : rs.internalErrorList)
        EXPECT_FALSE(e.msg.empty()) << tagErrorTypeName(e.error) << " has no words:\n" << rs.dumpErrors();
    // The chip result document says them too.
    const auto doc = nlohmann::ordered_json::parse(chipResultDocumentText(result, s.parser.parser()));
    for (const auto& issue : doc["issues"])
        EXPECT_EQ(std::string::npos, issue["desc"].get<std::string>().find(" : , p1=")) << issue;
    if (c.cutAt > 0 && c.cut != TCardFault::failed) {
        // A card that cannot be reached: one breaking record, nothing sent
        // after the exchange that found it gone.
        EXPECT_EQ(c.cutAt, cut.sent) << rs.dumpErrors();
        EXPECT_EQ(1, std::count_if(rs.internalErrorList.begin(), rs.internalErrorList.end(),
                                   [](const TTagError& e) { return e.error == tetNoConnectedTag; }))
            << rs.dumpErrors();
        EXPECT_TRUE(breaks(rs));
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, EveryError, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

// A DG1 that was not read at all (refused, or the card swapped for another
// before it) breaks the read: its result is never an empty document that
// passes.
TEST(ReadFaults, ADG1NotReadBreaksTheRead)
{
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swapped before DG1" : "DG1 refused");
        Session s(ChipSpec{});
        Session other(ChipSpec{});
        std::unique_ptr<TCardTransport> swapped;
        if (swap) {
            s.chip.addTamper({.kind = Kind::TakenAway, .ins = 0xB0, .file = 0x0101});
            swapped = std::make_unique<Swapped>(s.chip, other.chip);
        } else {
            s.chip.addTamper(
                {.kind = Kind::Status, .ins = 0xB0, .file = 0x0101, .persistent = true, .sw = 0x6982});
        }
        std::unique_ptr<TMRTDReader> reader = s.makeReader(swapped ? *swapped : s.transport);
        TScanSessionResult* result = reader->doRead(s.hostMrz);
        ASSERT_NE(nullptr, result);
        const TReadSessionResult& rs = reader->sessionResults();
        EXPECT_EQ(0u, rs.rawDGS.count(1));
        const TTagError* notRead =
            errorWithText(rs, "DG1 (MRZ) (file 0101) not read: the read has no document data without it");
        ASSERT_NE(nullptr, notRead) << rs.dumpErrors();
        EXPECT_TRUE(notRead->breaking);
        const auto doc = nlohmann::ordered_json::parse(chipResultDocumentText(result, s.parser.parser()));
        const auto& issues = doc["issues"];
        EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [](const auto& i) {
            return i["breaks"] == true;
        })) << doc["issues"];
    }
}
