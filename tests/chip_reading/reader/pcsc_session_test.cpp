// Whole sessions of the passport and licence readers through pcsc-lite: the
// test chip is the card in the virtual reader (pcscd + vpcd, scripts/chip-rig).
#include <gtest/gtest.h>

#include <algorithm>

#include "chip_reading/reader/pcsc_connector.h"
#include "session_fixtures.h"
#include "vpcd_card.h"

using namespace sorvane;
using namespace sessionfix;

namespace {

const std::string kReader = testchip::VpcdOptions{}.reader;

struct PcscCase {
    const char* name;
    ChipKind kind;
    TAccessControlMethod used;
    TAuthenticationState aa;
};

class PcscSession : public testing::TestWithParam<PcscCase> {};

}  // namespace

TEST_P(PcscSession, ReadsTheWholeDocument)
{
    const PcscCase& c = GetParam();
    const std::string problem = testchip::chipRigProblem(kReader);
    ASSERT_TRUE(problem.empty()) << problem;
    Session s(ChipSpec{.kind = c.kind});
    testchip::VpcdCard card(s.chip);
    std::string error;
    ASSERT_TRUE(card.insert(error)) << error;

    TPCSCConnector connector;
    connector.Init();
    const auto& list = connector.ReaderList();
    const auto it = std::find(list.begin(), list.end(), kReader);
    ASSERT_NE(list.end(), it) << "no reader " << kReader;
    connector.UseReaderNum(static_cast<int32_t>(it - list.begin()));
    ASSERT_TRUE(connector.Connect());

    auto reader = s.makeReader(connector);
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_TRUE(rs.internalErrorList.empty()) << rs.dumpErrors();
    EXPECT_EQ(c.used, rs.accessControlInfo.usedMethod);
    std::vector<int32_t> read;
    for (const auto& [dg, bytes] : rs.rawDGS) read.push_back(dg);
    EXPECT_EQ(std::vector<int32_t>(s.signedDGs.begin(), s.signedDGs.end()), read);
    const TAuthenticationResultData& auth = rs.authenticationResults;
    EXPECT_EQ(asPASSED, auth.passiveAuth.state);
    EXPECT_EQ(asPASSED, auth.socCSCADSStatus.state);
    EXPECT_EQ(c.aa, auth.activeAuth.state);
    EXPECT_EQ(s.lastName, result->documentResultData.lastName);
    EXPECT_GT(card.apduCount(), 10u);
    connector.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    OverPcsc, PcscSession,
    testing::Values(PcscCase{"BacPassport", ChipKind::BacPassport, TAccessControlMethod::BAC, asPASSED},
                    PcscCase{"PacePassport", ChipKind::PacePassport, TAccessControlMethod::PACE, asPASSED},
                    PcscCase{"BapLicence", ChipKind::BapLicence, TAccessControlMethod::BAP, asNOT_EXECUTED}),
    [](const testing::TestParamInfo<PcscCase>& info) { return std::string(info.param.name); });
