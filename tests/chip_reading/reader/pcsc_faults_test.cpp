// The faults of a real counter through pcsc-lite, pcscd and vpcd, with the
// test chip as the card: the card taken away mid-read, pcscd stopped, a card
// swapped for another, a key the chip refuses, a chip that stops answering.
// Each read names the cause in words, sends nothing more to a card that is
// gone, and the next card laid on the reader reads whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "chip_reading/reader/pcsc_connector.h"
#include "session_fixtures.h"
#include "vpcd_card.h"

using namespace sorvane;
using namespace sessionfix;
using namespace std::chrono_literals;

namespace {

using TClock = std::chrono::steady_clock;
const std::string kReader = testchip::VpcdOptions{}.reader;

// The connector as the read sees it, counting what the read sends once an
// exchange found the card gone.
class Watched : public TCardTransport {
public:
    explicit Watched(TCardTransport& inner) : fInner(inner) {}
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) override
    {
        if (firstFault) ++sentAfterFault;
        TCardAnswer answer = fInner.SendPduToCard(command, until);
        if (!answer.delivered() && !firstFault) firstFault = answer;
        return answer;
    }
    std::optional<TCardAnswer> firstFault;
    int sentAfterFault = 0;

private:
    TCardTransport& fInner;
};

// A connector on the rig's reader; cards come and go beside it.
struct Counter {
    TPCSCConnector connector;
    std::string problem;

    Counter() { problem = testchip::chipRigProblem(kReader); }
    // Lays the card on the reader and connects to it; false with `error`.
    bool lay(testchip::VpcdCard& card, std::string& error)
    {
        if (!card.insert(error)) return false;
        if (connect()) return true;
        error = "cannot connect to the card on " + kReader;
        return false;
    }
    bool connect()
    {
        connector.Init();
        const auto& list = connector.ReaderList();
        const auto it = std::find(list.begin(), list.end(), kReader);
        if (it == list.end()) return false;
        connector.UseReaderNum(static_cast<int32_t>(it - list.begin()));
        return connector.Connect();
    }
};

// The session's breaking record of the card lost, if any.
const TTagError* cardLostRecord(const TReadSessionResult& rs)
{
    for (const TTagError& e : rs.internalErrorList)
        if (e.error == tetNoConnectedTag && e.breaking) return &e;
    return nullptr;
}

// No record speaks of a made-up status word, and none is without words.
void expectNoMadeUpStatus(const TReadSessionResult& rs)
{
    for (const TTagError& e : rs.internalErrorList) {
        EXPECT_FALSE(e.msg.empty()) << tagErrorTypeName(e.error);
        EXPECT_EQ(std::string::npos, e.msg.find("sw1: 99")) << e.msg;
        EXPECT_EQ(std::string::npos, e.msg.find("sw1: 0,")) << e.msg;
    }
}

// The read lost the card once, in the way `fault` says: one breaking
// record that starts with `start`, nothing sent after the exchange that
// found the card gone, no made-up status word anywhere.
void expectLostOnce(const TReadSessionResult& rs, const Watched& watched, TCardFault fault,
                    const std::string& start)
{
    ASSERT_TRUE(watched.firstFault.has_value()) << rs.dumpErrors();
    EXPECT_EQ(fault, watched.firstFault->fault) << watched.firstFault->cause;
    EXPECT_EQ(0, watched.sentAfterFault);
    const TTagError* lost = cardLostRecord(rs);
    ASSERT_NE(nullptr, lost) << rs.dumpErrors();
    EXPECT_TRUE(lost->msg.starts_with(start)) << lost->msg << "\n" << rs.dumpErrors();
    expectNoMadeUpStatus(rs);
}

// A read of the session's chip through the counter's connector, under way
// on a thread of its own while the test plays the fault.
struct Reading {
    Reading(Counter& counter, Session& s)
        : watched(counter.connector),
          reader(s.makeReader(watched)),
          done(std::async(std::launch::async, [this, &s] { return reader->doRead(s.hostMrz); }))
    {
    }
    Watched watched;
    std::unique_ptr<TMRTDReader> reader;
    std::future<TScanSessionResult*> done;
};

// A new card laid on the reader after the fault reads whole through the
// same connector.
void expectNextCardReadsWhole(Counter& counter, ChipKind kind)
{
    Session next(ChipSpec{.kind = kind});
    testchip::VpcdCard card(next.chip);
    std::string error;
    ASSERT_TRUE(counter.lay(card, error)) << error;
    std::unique_ptr<TMRTDReader> reader = next.makeReader(counter.connector);
    ASSERT_NE(nullptr, reader->doRead(next.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_TRUE(rs.internalErrorList.empty()) << rs.dumpErrors();
    EXPECT_EQ(next.signedDGs.size(), rs.rawDGS.size());
    EXPECT_EQ(asPASSED, rs.authenticationResults.passiveAuth.state);
}

struct TakenAwayCase {
    const char* name;
    ChipKind kind;
    uint16_t file;
    const char* label;
};

class PcscTakenAway : public testing::TestWithParam<TakenAwayCase> {};

struct ProtocolCase {
    const char* name;
    ChipKind kind;
    const char* refusal;  // what the access failure says of a key the chip refuses
};

class PcscFaults : public testing::TestWithParam<ProtocolCase> {};

}  // namespace

TEST_P(PcscTakenAway, NamesTheCauseSendsNothingMoreAndTheNextCardReadsWhole)
{
    const TakenAwayCase& c = GetParam();
    Counter counter;
    ASSERT_TRUE(counter.problem.empty()) << counter.problem;
    {
        Session s(ChipSpec{.kind = c.kind});
        // The card leaves at the file's second READ BINARY.
        s.chip.addTamper({.kind = testchip::Tamper::Kind::TakenAway, .ins = 0xB0, .file = c.file, .skip = 1});
        testchip::VpcdCard card(s.chip);
        std::string error;
        ASSERT_TRUE(counter.lay(card, error)) << error;
        Watched watched(counter.connector);
        std::unique_ptr<TMRTDReader> reader = s.makeReader(watched);
        ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
        const TReadSessionResult& rs = reader->sessionResults();
        expectLostOnce(rs, watched, TCardFault::cardGone,
                       std::string(c.label) + ": the card was taken away from the reader (");
        EXPECT_EQ(0u, rs.rawDGS.count(2));
        card.remove();
    }
    expectNextCardReadsWhole(counter, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    OverPcsc, PcscTakenAway,
    testing::Values(TakenAwayCase{"BacInFace", ChipKind::BacPassport, 0x0102, "DG2 (Face) (file 0102)"},
                    TakenAwayCase{"BacInSod", ChipKind::BacPassport, 0x011D, "EF.SOD (file 011d)"},
                    TakenAwayCase{"PaceInFace", ChipKind::PacePassport, 0x0102, "DG2 (Face) (file 0102)"},
                    TakenAwayCase{"PaceInSod", ChipKind::PacePassport, 0x011D, "EF.SOD (file 011d)"}),
    [](const testing::TestParamInfo<TakenAwayCase>& info) { return std::string(info.param.name); });

// pcscd stopped while a command is in flight (the chip holds its answer
// until then): the read names the smart card service, and once pcscd runs
// again the next card reads whole.
TEST_P(PcscFaults, AServiceStoppedMidReadIsNamed)
{
    if (!testchip::rigServiceIsOurs()) GTEST_SKIP() << "pcscd was not started by scripts/chip-rig";
    Counter counter;
    ASSERT_TRUE(counter.problem.empty()) << counter.problem;
    {
        Session s(ChipSpec{.kind = GetParam().kind});
        s.chip.addTamper({.kind = testchip::Tamper::Kind::Mute, .ins = 0xB0, .file = 0x0102, .skip = 1});
        testchip::VpcdCard card(s.chip);
        std::string error;
        ASSERT_TRUE(counter.lay(card, error)) << error;
        Reading reading(counter, s);
        const auto start = TClock::now();
        while (!card.muted() && TClock::now() - start < 30s) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(card.muted());
        const bool stopped = testchip::stopRigService(error);
        EXPECT_TRUE(stopped) << error;
        ASSERT_EQ(std::future_status::ready, reading.done.wait_for(60s));
        expectLostOnce(reading.reader->sessionResults(), reading.watched, TCardFault::serviceGone,
                       "DG2 (Face) (file 0102): the smart card service stopped (");
        card.remove();
        ASSERT_TRUE(testchip::startRigService(error)) << error;
    }
    expectNextCardReadsWhole(counter, GetParam().kind);
}

// A second card already waiting at vpcd when the first leaves at DG1: the
// read never takes an empty document for a good one.
TEST_P(PcscFaults, ACardSwappedBeforeDG1BreaksTheRead)
{
    Counter counter;
    ASSERT_TRUE(counter.problem.empty()) << counter.problem;
    Session first(ChipSpec{.kind = GetParam().kind});
    Session second(ChipSpec{.kind = GetParam().kind});
    first.chip.addTamper({.kind = testchip::Tamper::Kind::TakenAway, .ins = 0xB0, .file = 0x0101});
    testchip::VpcdCard card(first.chip);
    std::string error;
    ASSERT_TRUE(counter.lay(card, error)) << error;
    // The next card connects now: vpcd takes it the moment the first goes.
    testchip::VpcdCard next(second.chip, testchip::VpcdOptions{.wait = 0ms});
    ASSERT_TRUE(next.insert(error)) << error;
    std::unique_ptr<TMRTDReader> reader = first.makeReader(counter.connector);
    ASSERT_NE(nullptr, reader->doRead(first.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_TRUE(std::any_of(rs.internalErrorList.begin(), rs.internalErrorList.end(), [](const TTagError& e) {
        return e.breaking;
    })) << rs.dumpErrors();
    EXPECT_EQ(0u, rs.rawDGS.count(1)) << rs.dumpErrors();
    expectNoMadeUpStatus(rs);
    next.remove();
    card.remove();
}

// The chip refuses the key from the MRZ (63 00 to BAC's EXTERNAL
// AUTHENTICATE, or to PACE's last GENERAL AUTHENTICATE): the access failure
// says which method met what.
TEST_P(PcscFaults, ARefusedKeyIsNamedWithItsMethod)
{
    Counter counter;
    ASSERT_TRUE(counter.problem.empty()) << counter.problem;
    Session s(ChipSpec{.kind = GetParam().kind});
    static const std::string otherKey = "L898902C<369080619406237";
    s.chip.updateProfile([](testchip::Profile& p) { p.mrzKey = otherKey; });
    testchip::VpcdCard card(s.chip);
    std::string error;
    ASSERT_TRUE(counter.lay(card, error)) << error;
    std::unique_ptr<TMRTDReader> reader = s.makeReader(counter.connector);
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();
    const auto failed = std::find_if(rs.internalErrorList.begin(), rs.internalErrorList.end(),
                                     [](const TTagError& e) { return e.error == tetAccescControlFailed; });
    ASSERT_NE(rs.internalErrorList.end(), failed) << rs.dumpErrors();
    EXPECT_TRUE(failed->breaking);
    EXPECT_NE(std::string::npos, failed->msg.find(GetParam().refusal)) << failed->msg;
    expectNoMadeUpStatus(rs);
}

// A chip that stays in the field and never answers: the session's time
// limit ends the read whatever the chip does, and the reader serves the
// next card once the mute one is taken away.
TEST_P(PcscFaults, AMuteChipEndsTheReadAtTheSessionLimit)
{
    Counter counter;
    ASSERT_TRUE(counter.problem.empty()) << counter.problem;
    {
        Session s(ChipSpec{.kind = GetParam().kind});
        s.config.setInt(csSessionTimeLimitMs, 3000);
        s.chip.addTamper({.kind = testchip::Tamper::Kind::Mute, .ins = 0xB0, .file = 0x0102, .skip = 1});
        testchip::VpcdCard card(s.chip);
        std::string error;
        ASSERT_TRUE(counter.lay(card, error)) << error;
        Reading reading(counter, s);
        // The limit and the answer's grace plus a few seconds, however long
        // the chip stays silent (a bound for a hang, not a speed goal).
        ASSERT_EQ(std::future_status::ready, reading.done.wait_for(3s + 2s + 15s));
        EXPECT_TRUE(card.muted());
        const TReadSessionResult& rs = reading.reader->sessionResults();
        expectLostOnce(rs, reading.watched, TCardFault::mute,
                       "DG2 (Face) (file 0102): the chip stopped answering");
        EXPECT_NE(nullptr, errorWithText(rs, "Session time limit reached")) << rs.dumpErrors();
        counter.connector.Disconnect();
        card.remove();
    }
    expectNextCardReadsWhole(counter, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    OverPcsc, PcscFaults,
    testing::Values(
        ProtocolCase{"Bac", ChipKind::BacPassport,
                     "BAC: EXTERNAL AUTHENTICATE refused (63 00): the key from the MRZ does not open "
                     "this chip"},
        ProtocolCase{
            "Pace", ChipKind::PacePassport,
            "PACE: GENERAL AUTHENTICATE refused (63 00): the key from the MRZ does not open this chip"}),
    [](const testing::TestParamInfo<ProtocolCase>& info) { return std::string(info.param.name); });
