// A slow or stalling chip ends in a clear error: a file read gives up once it
// has used clearly more READ BINARY commands than the file's length needs,
// and a whole session stops reading once its time limit has passed. Each
// fault of a file read is reported once, naming the file and the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "chip_reading/result/uScanSessionResultDataHelper.h"
#include "picture_sandbox/picture_process.h"
#include "session_fixtures.h"

using namespace sorvane;
using namespace sessionfix;

namespace {

std::size_t readBinaryCount(const testchip::TestChip& chip)
{
    std::size_t n = 0;
    for (const auto& x : chip.exchanges())
        if (x.plain && (x.plain->ins == 0xB0 || x.plain->ins == 0xB1)) ++n;
    return n;
}

// Every command takes a while to come back.
class SlowTransport : public TCardTransport {
public:
    explicit SlowTransport(TCardTransport& inner) : fInner(inner) {}
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fInner.SendPduToCard(command, until);
    }

private:
    TCardTransport& fInner;
};

// Answers as the chip does, but the answer that completes DG2 comes back
// only after a delay (the chip's own view of each command says which).
class LateLastFaceChunk : public TCardTransport {
public:
    LateLastFaceChunk(TCardTransport& inner, const testchip::TestChip& chip, std::size_t faceLength,
                      std::chrono::milliseconds delay)
        : fInner(inner), fChip(chip), fFaceLength(faceLength), fDelay(delay)
    {
    }
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) override
    {
        TCardAnswer response = fInner.SendPduToCard(command, until);
        const auto exchanges = fChip.exchanges();
        if (exchanges.empty() || !exchanges.back().plain) return response;
        const testchip::Command& c = *exchanges.back().plain;
        if (c.ins == 0xA4) {
            fInFace = c.data == std::vector<uint8_t>{0x01, 0x02};
        } else if (c.ins == 0xB0 && fInFace) {
            const std::size_t offset = std::size_t{c.p1} << 8 | c.p2;
            if (offset + c.ne.value_or(0) >= fFaceLength) std::this_thread::sleep_for(fDelay);
        }
        return response;
    }

private:
    TCardTransport& fInner;
    const testchip::TestChip& fChip;
    std::size_t fFaceLength;
    std::chrono::milliseconds fDelay;
    bool fInFace = false;
};

}  // namespace

TEST(ReadBounds, AChipAnsweringOneByteAtATimeLosesTheFileNotTheSession)
{
    Session s(ChipSpec{.dg2Size = 4000});
    s.chip.updateProfile([](testchip::Profile& p) { p.oneByteReadFiles = {0x0102}; });
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();

    const std::size_t dg2Length = s.files.at(0x0102).size();
    const int32_t needed = static_cast<int32_t>((dg2Length - 4 + kReadChunkSize - 1) / kReadChunkSize);
    const TTagError* bound =
        errorWithText(rs, "DG2 (Face) (file 0102): READ BINARY commands beyond the file size");
    ASSERT_NE(nullptr, bound) << rs.dumpErrors();
    EXPECT_EQ(tetDataGroupReadInterrupted, bound->error);
    EXPECT_EQ(2 * needed + 2, bound->p1);
    EXPECT_EQ(needed, bound->p2);
    EXPECT_FALSE(bound->breaking);

    // DG2 is given up; every other file is read and the session goes on.
    EXPECT_FALSE(rs.rawDGS.contains(2));
    EXPECT_TRUE(rs.rawDGS.contains(1));
    EXPECT_FALSE(rs.sodBytes.empty());
    // One byte per command would have taken thousands.
    EXPECT_LT(readBinaryCount(s.chip), 200u);
}

TEST(ReadBounds, ASessionStopsReadingWhenItsTimeIsUp)
{
    Session s(ChipSpec{.dg2Size = 20000});
    s.config.setInt(csSessionTimeLimitMs, 150);
    SlowTransport slow(s.transport);
    auto reader = s.makeReader(slow);
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();

    const TTagError* limit = errorWithText(rs, "Session time limit reached");
    ASSERT_NE(nullptr, limit) << rs.dumpErrors();
    EXPECT_TRUE(limit->breaking);
    EXPECT_EQ(1, std::count_if(rs.internalErrorList.begin(), rs.internalErrorList.end(),
                               [](const TTagError& e) { return e.msg == "Session time limit reached"; }));
    // A whole DG2 alone needs about ninety commands.
    EXPECT_FALSE(rs.rawDGS.contains(2));
    EXPECT_LT(readBinaryCount(s.chip), 60u);
    EXPECT_NE("asPASSED", authStateIdentifier(rs.authenticationResults.passiveAuth.state));
}

// DG2 arrives whole just after the time limit has passed: the read keeps its
// bytes but decodes nothing more, neither while it reads DG2 nor when the
// result document is built after the read.
TEST(ReadBounds, APictureThatArrivesAfterTheTimeLimitIsNotDecoded)
{
    Session s(ChipSpec{.jpeg2000Face = true});
    s.config.setInt(csSessionTimeLimitMs, 2000);
    LateLastFaceChunk late(s.transport, s.chip, s.files.at(0x0102).size(), std::chrono::milliseconds(2100));
    auto reader = s.makeReader(late);
    const uint64_t before = imageDecodeCount();
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = reader->sessionResults();
    ASSERT_TRUE(rs.rawDGS.contains(2)) << rs.dumpErrors();
    ASSERT_NE(nullptr, errorWithText(rs, "Session time limit reached")) << rs.dumpErrors();

    TScanSessionResultHelper helper(*result, s.parser.parser());
    const auto doc = helper.asJSON(true);
    EXPECT_EQ(0u, imageDecodeCount() - before);
    for (const auto& photo : doc["photos"]) EXPECT_TRUE(photo["data"].get<std::string>().empty());
}

namespace {

struct FaultCase {
    const char* name;
    ChipSpec spec;
    std::function<void(testchip::Profile&)> chip;
    uint16_t fid;       // the file that is lost
    const char* title;  // as the reader calls it
    const char* cause;  // a part of the error's text
};

class ReadFault : public testing::TestWithParam<FaultCase> {};

using testchip::OddReadAnswer;
using testchip::Profile;
using testchip::Tamper;

// A fault on the n-th READ BINARY (B0) of the face, counting from 0.
std::function<void(Profile&)> faceReadTamper(Tamper::Kind kind, int n, uint16_t sw = 0x6581)
{
    return [=](Profile& p) {
        p.tampers.push_back(Tamper{.kind = kind, .ins = 0xB0, .file = 0x0102, .skip = n, .sw = sw});
    };
}

std::function<void(Profile&)> oddAnswer(OddReadAnswer answer)
{
    return [=](Profile& p) { p.oddReadAnswer = answer; };
}

}  // namespace

// Exactly one error per fault: it names the file and says what went wrong;
// no error of the read is without words.
TEST_P(ReadFault, IsReportedOnceNamingTheFile)
{
    const FaultCase& c = GetParam();
    Session s(c.spec);
    s.chip.updateProfile(c.chip);
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();

    const std::string label = std::string(c.title) + " (file " + fileId(c.fid) + ")";
    const auto& list = rs.internalErrorList;
    for (const TTagError& e : list) EXPECT_FALSE(e.msg.empty()) << rs.dumpErrors();
    const auto namesTheFile = [&](const TTagError& x) { return x.msg.starts_with(label + ": "); };
    ASSERT_EQ(1, std::count_if(list.begin(), list.end(), namesTheFile)) << rs.dumpErrors();
    const TTagError& e = *std::find_if(list.begin(), list.end(), namesTheFile);
    EXPECT_NE(std::string::npos, e.msg.find(c.cause)) << e.msg;
    EXPECT_FALSE(e.breaking);
    EXPECT_EQ(1u, list.size()) << rs.dumpErrors();
    EXPECT_FALSE(rs.rawDGS.contains(c.fid & 0xFF));
    EXPECT_TRUE(rs.rawDGS.contains(1)) << "the read goes on";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EachFault, ReadFault,
    testing::Values(
        FaultCase{"OddAnswerWithoutDo53", {.faceQuality = 89}, oddAnswer(OddReadAnswer::Bare),
                  0x0102, "DG2 (Face)", "no data object 53"},
        FaultCase{"OddAnswerWithADamagedDo53", {.faceQuality = 89}, oddAnswer(OddReadAnswer::BadLength),
                  0x0102, "DG2 (Face)", "53 has no length"},
        FaultCase{"OddReadRefused", {.faceQuality = 89}, [](Profile& p) { p.oddReadBinary = false; },
                  0x0102, "DG2 (Face)", "refuses READ BINARY past offset 32767"},
        FaultCase{"CommandsBeyondTheFileSize", {.dg2Size = 4000}, [](Profile& p) { p.oneByteReadFiles = {0x0102}; },
                  0x0102, "DG2 (Face)", "READ BINARY commands beyond the file size"},
        FaultCase{"OverTheCap", {.dg2Size = 1100000}, [](Profile&) {},
                  0x0102, "DG2 (Face)", "over the 1048576 bytes a chip file may have"},
        FaultCase{"AChunkRefused", {}, faceReadTamper(Tamper::Kind::Status, 2),
                  0x0102, "DG2 (Face)", "READ BINARY at offset"},
        FaultCase{"AChunkOfNoBytes", {}, faceReadTamper(Tamper::Kind::EmptyRead, 2),
                  0x0102, "DG2 (Face)", "holds no bytes"},
        FaultCase{"TheFirstReadRefused", {}, faceReadTamper(Tamper::Kind::Status, 0, 0x6982),
                  0x0102, "DG2 (Face)", "the first READ BINARY"},
        FaultCase{"AHeaderWithoutALength", {.groupBytes = {{7, {0x67, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}}}},
                  [](Profile&) {}, 0x0107, "DG7 (ID Features)", "no file length"},
        FaultCase{"ASelectionRefused", {}, [](Profile& p) { p.applications[0].files.erase(0x0107); },
                  0x0107, "DG7 (ID Features)", "not found"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });
// clang-format on

// Without EF.COM the session ends: the fault is on record once, naming the
// file, beside the breaking error that says the session could not go on.
TEST(ReadFaults, AnEfComThatCannotBeReadIsNamedOnceBesideTheBreakingError)
{
    const std::pair<const char*, std::function<void(Profile&)>> cases[] = {
        {"not found", [](Profile& p) { p.applications[0].files.erase(0x011E); }},
        {"READ BINARY at offset",
         [](Profile& p) {
             p.tampers.push_back(
                 Tamper{.kind = Tamper::Kind::Status, .ins = 0xB0, .file = 0x011E, .skip = 1});
         }},
    };
    for (const auto& [cause, chip] : cases) {
        SCOPED_TRACE(cause);
        Session s(ChipSpec{});
        s.chip.updateProfile(chip);
        auto reader = s.makeReader();
        ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
        const auto& list = reader->sessionResults().internalErrorList;
        ASSERT_EQ(2u, list.size()) << reader->sessionResults().dumpErrors();
        EXPECT_TRUE(list[0].msg.starts_with("EF.COM (file 011e): ")) << list[0].msg;
        EXPECT_NE(std::string::npos, list[0].msg.find(cause)) << list[0].msg;
        EXPECT_FALSE(list[0].breaking);
        EXPECT_EQ(tetCOMFileNotRead, list[1].error);
        EXPECT_FALSE(list[1].msg.empty());
        EXPECT_TRUE(list[1].breaking);
    }
}
