// Whole chip sessions of the passport and licence readers against the test
// chip: access control in each order of the read settings, the files read,
// the authentication results and the result data, and the sessions that end
// early or fail a check.
#include <gtest/gtest.h>

#include <algorithm>

#include "chip_reading/reader/uEUDLReader.h"
#include "chip_reading/reader/uPassportReader.h"
#include "chip_reading/tlv/chip_data_error.h"
#include "session_fixtures.h"

using namespace sorvane;
using namespace sessionfix;
using Method = TAccessControlMethod;

namespace {

std::string stateName(TAuthenticationState s)
{
    return authStateIdentifier(s);
}

std::vector<int32_t> readDGs(const TReadSessionResult& rs)
{
    std::vector<int32_t> out;
    for (const auto& [dg, bytes] : rs.rawDGS) out.push_back(dg);
    return out;
}

std::vector<std::string> errorTexts(const TReadSessionResult& rs)
{
    std::vector<std::string> out;
    for (const TTagError& e : rs.internalErrorList) out.push_back(e.description());
    return out;
}

bool hasError(const TReadSessionResult& rs, TTagErrorType type, bool breaking)
{
    return std::any_of(rs.internalErrorList.begin(), rs.internalErrorList.end(),
                       [&](const TTagError& e) { return e.error == type && e.breaking == breaking; });
}

// The plain instructions the chip saw, in order.
std::vector<uint8_t> instructions(const testchip::TestChip& chip)
{
    std::vector<uint8_t> out;
    for (const auto& x : chip.exchanges())
        if (x.plain) out.push_back(x.plain->ins);
    return out;
}

struct AccessCase {
    const char* name;
    ChipKind kind;
    int32_t accessMode;
    bool skipPace;
    Method used;
    // The record's flags: has/did of plain, BAC, PACE, BAP.
    std::array<bool, 8> flags;
    // The chip saw MSE:Set AT (a PACE attempt; without EF.CardAccess PACE
    // stops before it).
    bool paceTried;
    // The chip saw GET CHALLENGE (a BAC or BAP attempt).
    bool bacTried;
};

class WholeSession : public testing::TestWithParam<AccessCase> {};

}  // namespace

TEST_P(WholeSession, OpensReadsAuthenticatesAndDissects)
{
    const AccessCase& c = GetParam();
    Session s(ChipSpec{.kind = c.kind});
    s.config.setInt(csAccessMode, c.accessMode);
    s.config.setBool(csSkipPace, c.skipPace);
    auto reader = s.makeReader();
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_FALSE(std::any_of(rs.internalErrorList.begin(), rs.internalErrorList.end(),
                             [](const TTagError& e) { return e.breaking; }))
        << testing::PrintToString(errorTexts(rs));

    // Access control.
    const TAccessControlInfo& a = rs.accessControlInfo;
    EXPECT_EQ(c.used, a.usedMethod);
    const std::array<bool, 8> flags{a.hasPlain, a.didPlain, a.hasBac, a.didBac,
                                    a.hasPace,  a.didPace,  a.hasBap, a.didBap};
    EXPECT_EQ(c.flags, flags);
    const std::vector<uint8_t> ins = instructions(s.chip);
    EXPECT_EQ(c.paceTried, std::count(ins.begin(), ins.end(), 0x22) > 0);
    EXPECT_EQ(c.bacTried, std::count(ins.begin(), ins.end(), 0x84) > 0);

    // Files: EF.COM, EF.SOD and every signed data group the settings ask for.
    EXPECT_FALSE(rs.comBytes.empty());
    EXPECT_FALSE(rs.sodBytes.empty());
    EXPECT_EQ(std::vector<int32_t>(s.signedDGs.begin(), s.signedDGs.end()), readDGs(rs));
    EXPECT_EQ(rs.sodDGs, std::vector<int32_t>(s.signedDGs.begin(), s.signedDGs.end()));
    if (c.kind == ChipKind::PacePassport) EXPECT_FALSE(rs.cardAccessBytes.empty());

    // Authentication.
    const TAuthenticationResultData& auth = rs.authenticationResults;
    EXPECT_EQ("asPASSED", stateName(auth.passiveAuth.state));
    EXPECT_EQ("asPASSED", stateName(auth.sodDataIntegrity.state));
    EXPECT_EQ("asPASSED", stateName(auth.socCSCADSStatus.state));
    EXPECT_EQ("asPASSED", stateName(auth.compareComSod.state));
    EXPECT_EQ(isLicence(c.kind) ? "asNOT_EXECUTED" : "asPASSED", stateName(auth.activeAuth.state));

    // Result data.
    const TDocumentResultData& data = result->documentResultData;
    EXPECT_EQ(s.lastName, data.lastName);
    EXPECT_EQ(isLicence(c.kind) ? docEUEDL : docICAO, data.docType);
    EXPECT_FALSE(data.faceImages.empty());
    if (!isLicence(c.kind)) EXPECT_EQ(s.documentNo, data.documentNumber);
    EXPECT_EQ("asPASSED", stateName(auth.mrzCompare.state));
    EXPECT_EQ("asPASSED", stateName(auth.ageCheck.state));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AccessOrders, WholeSession, testing::Values(
    //                   kind                      mode  skip   used          plain        bac          pace         bap          PACE   BAC
    AccessCase{"BacFast",      ChipKind::BacPassport,   1, false, Method::BAC,  {0, 0, 1, 1, 0, 0, 0, 0}, false, true},
    AccessCase{"BacSecure",    ChipKind::BacPassport,   2, false, Method::BAC,  {0, 0, 1, 1, 0, 0, 0, 0}, false, true},
    AccessCase{"BacSecureSkip",ChipKind::BacPassport,   2, true,  Method::BAC,  {0, 0, 1, 1, 0, 0, 0, 0}, false, true},
    AccessCase{"PaceFast",     ChipKind::PacePassport,  1, false, Method::PACE, {0, 0, 0, 0, 1, 1, 0, 0}, true,  true},
    AccessCase{"PaceSecure",   ChipKind::PacePassport,  2, false, Method::PACE, {0, 0, 0, 0, 1, 1, 0, 0}, true,  false},
    AccessCase{"PlainFast",    ChipKind::PlainPassport, 1, false, Method::PLAIN,{1, 1, 0, 0, 0, 0, 0, 0}, false, false},
    AccessCase{"PlainSecure",  ChipKind::PlainPassport, 2, false, Method::PLAIN,{1, 1, 0, 0, 0, 0, 0, 0}, false, false},
    AccessCase{"BapFast",      ChipKind::BapLicence,    1, false, Method::BAP,  {0, 0, 0, 0, 0, 0, 1, 1}, false, true},
    AccessCase{"BapSecure",    ChipKind::BapLicence,    2, false, Method::BAP,  {0, 0, 0, 0, 0, 0, 1, 1}, false, true},
    AccessCase{"PlainLicence", ChipKind::PlainLicence,  2, true,  Method::PLAIN,{1, 1, 0, 0, 0, 0, 0, 0}, false, false}),
    [](const testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });
// clang-format on
