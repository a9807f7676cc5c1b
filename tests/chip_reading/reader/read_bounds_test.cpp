// A slow or stalling chip ends in a clear error: a file read gives up once it
// has used clearly more READ BINARY commands than the file's length needs,
// and a whole session stops reading once its time limit has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
    std::vector<uint8_t> SendPduToCard(std::span<const uint8_t> command) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fInner.SendPduToCard(command);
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
    std::vector<uint8_t> SendPduToCard(std::span<const uint8_t> command) override
    {
        std::vector<uint8_t> response = fInner.SendPduToCard(command);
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
    const TTagError* bound = errorWithText(rs, "READ BINARY commands beyond the file size");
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
