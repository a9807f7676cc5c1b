// Whole chip sessions of the passport and licence readers against the test
// chip: access control in each order of the read settings, the files read,
// the authentication results and the result data, and the sessions that end
// early or fail a check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "chip_reading/reader/uEUDLReader.h"
#include "chip_reading/reader/uPassportReader.h"
#include "chip_reading/result/uScanSessionResultDataHelper.h"
#include "picture_sandbox/picture_process.h"
#include "session_fixtures.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_files.h"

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
    bool smartMode;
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
    s.config.setBool(csAgeModeSmartScan, c.smartMode);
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
    if (c.kind == ChipKind::PacePassport) {
        EXPECT_FALSE(rs.cardAccessBytes.empty());
    }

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
    if (!isLicence(c.kind)) {
        EXPECT_EQ(s.documentNo, data.documentNumber);
    }
    EXPECT_EQ("asPASSED", stateName(auth.mrzCompare.state));
    EXPECT_EQ("asPASSED", stateName(auth.ageCheck.state));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AccessOrders, WholeSession, testing::Values(
    // name, kind, access mode, skipPace, ageModeSmartScan, method used, record flags (has/did: plain, BAC, PACE, BAP), PACE tried, BAC tried
    AccessCase{"BacFast",      ChipKind::BacPassport,   1, false, false, Method::BAC,  {0, 0, 1, 1, 0, 0, 0, 0}, false, true},
    AccessCase{"BacSecure",    ChipKind::BacPassport,   2, false, false, Method::BAC,  {0, 0, 1, 1, 0, 0, 0, 0}, false, true},
    AccessCase{"BacSecureSkip",ChipKind::BacPassport,   2, true, false,  Method::BAC,  {0, 0, 1, 1, 0, 0, 0, 0}, false, true},
    AccessCase{"PaceFast",     ChipKind::PacePassport,  1, false, false, Method::PACE, {0, 0, 0, 0, 1, 1, 0, 0}, true,  true},
    AccessCase{"PaceSecureSmart", ChipKind::PacePassport, 2, false, true, Method::PACE, {0, 0, 0, 0, 1, 1, 0, 0}, true, true},
    AccessCase{"PaceSecure",   ChipKind::PacePassport,  2, false, false, Method::PACE, {0, 0, 0, 0, 1, 1, 0, 0}, true,  false},
    AccessCase{"PlainFast",    ChipKind::PlainPassport, 1, false, false, Method::PLAIN,{1, 1, 0, 0, 0, 0, 0, 0}, false, false},
    AccessCase{"PlainSecure",  ChipKind::PlainPassport, 2, false, false, Method::PLAIN,{1, 1, 0, 0, 0, 0, 0, 0}, false, false},
    AccessCase{"BapFast",      ChipKind::BapLicence,    1, false, false, Method::BAP,  {0, 0, 0, 0, 0, 0, 1, 1}, false, true},
    AccessCase{"BapSecure",    ChipKind::BapLicence,    2, false, false, Method::BAP,  {0, 0, 0, 0, 0, 0, 1, 1}, false, true},
    AccessCase{"PlainLicence", ChipKind::PlainLicence,  2, true, false,  Method::PLAIN,{1, 1, 0, 0, 0, 0, 0, 0}, false, false}),
    [](const testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });
// clang-format on

namespace {

struct CheckCase {
    const char* name;
    ChipSpec spec;
    // Expected states: passive authentication, EF.SOD signature integrity,
    // signer against the CSCA store, active authentication.
    const char* pa;
    const char* integrity;
    const char* csca;
    const char* aa;
};

class SessionChecks : public testing::TestWithParam<CheckCase> {};

}  // namespace

TEST_P(SessionChecks, GiveTheirStates)
{
    const CheckCase& c = GetParam();
    Session s(c.spec);
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_EQ(Method::BAC, rs.accessControlInfo.usedMethod);
    const TAuthenticationResultData& auth = rs.authenticationResults;
    EXPECT_EQ(c.pa, stateName(auth.passiveAuth.state));
    EXPECT_EQ(c.integrity, stateName(auth.sodDataIntegrity.state));
    EXPECT_EQ(c.csca, stateName(auth.socCSCADSStatus.state));
    EXPECT_EQ(c.aa, stateName(auth.activeAuth.state));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passport, SessionChecks, testing::Values(
    CheckCase{"EcdsaActiveAuth", {.aa = testchip::AaSigning::Ecdsa}, "asPASSED", "asPASSED", "asPASSED", "asPASSED"},
    CheckCase{"RsaSha256ActiveAuth", {.aa = testchip::AaSigning::RsaSha256}, "asPASSED", "asPASSED", "asPASSED", "asPASSED"},
    CheckCase{"AlteredFace", {.alteredDGs = {2}}, "asFAILED", "asPASSED", "asPASSED", "asPASSED"},
    CheckCase{"ForgedSigner", {.forgedSigner = true}, "asPASSED", "asPASSED", "asFAILED", "asPASSED"},
    CheckCase{"ForeignActiveAuthKey", {.foreignAAKey = true}, "asPASSED", "asPASSED", "asPASSED", "asFAILED"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ReadSession, ASecondSessionOnTheSameReaderStartsAfresh)
{
    Session s(ChipSpec{});
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    s.chip.reset();
    TScanSessionResult* second = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, second);
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_TRUE(rs.internalErrorList.empty()) << rs.dumpErrors();
    EXPECT_EQ(4u, rs.rawDGS.size());
    EXPECT_EQ(asPASSED, rs.authenticationResults.passiveAuth.state);
    EXPECT_EQ(s.lastName, second->documentResultData.lastName);
    EXPECT_EQ(2u, second->documentResultData.faceImages.size());
}

struct DamagedCase {
    ChipKind kind;
    int dg;
    Bytes (*served)() = nullptr;  // none: an outer tag no group has
    const char* damage = "";
};

class DamagedGroup : public testing::TestWithParam<DamagedCase> {};

// Each group the readers parse, given bytes its parser refuses: the group
// is reported by name with the parser's reason, its bytes stay and pass
// their hash, and every other group is read and used. Only a damaged DG1
// (the document's data) breaks the read.
TEST_P(DamagedGroup, IsReportedByNameAndTheReadGoesOn)
{
    const DamagedCase& c = GetParam();
    ChipSpec spec{.kind = c.kind};
    if (c.served)
        spec.groupBytes[c.dg] = c.served();
    else
        spec.brokenDGs = {c.dg};
    Session s(spec);
    auto reader = s.makeReader();
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = reader->sessionResults();

    const std::string label = reader->groupNameDesc(c.dg) + " (file " + fileId(reader->fidFromDG(c.dg)) + ")";
    std::vector<const TTagError*> named;
    for (const TTagError& e : rs.internalErrorList)
        if (e.msg.starts_with(label + ": ")) named.push_back(&e);
    ASSERT_EQ(1u, named.size()) << rs.dumpErrors();
    EXPECT_EQ(tetCantReadFileToTLVObject, named[0]->error);
    EXPECT_GT(named[0]->msg.size(), label.size() + 2) << "the parser's reason";
    EXPECT_EQ(c.dg == 1, named[0]->breaking);
    // The key group's damage also fails active authentication; nothing else.
    const bool keyGroup = c.dg == reader->AADG();
    if (!keyGroup) {
        EXPECT_EQ(1u, rs.internalErrorList.size()) << rs.dumpErrors();
    }

    EXPECT_EQ(std::vector<int32_t>(s.signedDGs.begin(), s.signedDGs.end()), readDGs(rs));
    const uint16_t fid = reader->fidFromDG(c.dg);
    EXPECT_TRUE(rs.rawDGS.at(c.dg) == s.files.at(fid));
    EXPECT_EQ(asPASSED, rs.authenticationResults.passiveAuth.state);
    EXPECT_EQ(asPASSED, rs.authenticationResults.sodDataIntegrity.state);
    EXPECT_EQ(asPASSED, rs.authenticationResults.compareComSod.state);
    // Without DG1 only the scanned MRZ is left (a licence has none).
    const TDocumentResultData& data = result->documentResultData;
    if (c.dg != 1) {
        EXPECT_EQ(s.lastName, data.lastName);
    }
    if (isLicence(c.kind)) {
        EXPECT_EQ(c.dg == 1, data.lastName.empty());
    } else {
        EXPECT_EQ(c.dg == 1, data.chipMRZ.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachParsedGroup, DamagedGroup,
    testing::Values(DamagedCase{ChipKind::BacPassport, 1}, DamagedCase{ChipKind::BacPassport, 2},
                    DamagedCase{ChipKind::BacPassport, 7}, DamagedCase{ChipKind::BacPassport, 11},
                    DamagedCase{ChipKind::BacPassport, 12}, DamagedCase{ChipKind::BacPassport, 14},
                    DamagedCase{ChipKind::BacPassport, 15}, DamagedCase{ChipKind::BapLicence, 1},
                    DamagedCase{ChipKind::BapLicence, 5}, DamagedCase{ChipKind::BapLicence, 6},
                    DamagedCase{ChipKind::BapLicence, 11}, DamagedCase{ChipKind::BapLicence, 12},
                    DamagedCase{ChipKind::BapLicence, 13}, DamagedCase{ChipKind::BapLicence, 14},
                    DamagedCase{ChipKind::BacPassport, 2, faceOfNoTemplate, "NoTemplate"},
                    DamagedCase{ChipKind::BacPassport, 2, faceWithoutRecordHeader, "NoRecordHeader"}),
    [](const testing::TestParamInfo<DamagedCase>& info) {
        return std::string(isLicence(info.param.kind) ? "Licence" : "Passport") + "DG" +
               std::to_string(info.param.dg) + info.param.damage;
    });

TEST(ReadSession, AnApplicationThatCannotBeSelectedEndsTheSessionAtOnce)
{
    Session s(ChipSpec{});
    s.chip.addTamper(testchip::Tamper{.kind = testchip::Tamper::Kind::Status, .ins = 0xA4, .sw = 0x6A82});
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();
    ASSERT_EQ(1u, rs.internalErrorList.size());
    EXPECT_EQ(tetCantSelectApplication, rs.internalErrorList[0].error);
    EXPECT_EQ("Cannot select application on Chip", rs.internalErrorList[0].msg);
    EXPECT_TRUE(rs.internalErrorList[0].breaking);
    EXPECT_EQ(1u, s.chip.exchanges().size());  // no master file, no access control
    EXPECT_EQ(Method::UNKNOWN, rs.accessControlInfo.usedMethod);
}

TEST(ReadSession, WithoutAMasterFileTheSessionGoesOn)
{
    Session s(ChipSpec{});
    // The second SELECT is the master file's.
    s.chip.addTamper(
        testchip::Tamper{.kind = testchip::Tamper::Kind::Status, .ins = 0xA4, .skip = 1, .sw = 0x6A82});
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    const TReadSessionResult& rs = reader->sessionResults();
    ASSERT_EQ(1u, rs.internalErrorList.size()) << rs.dumpErrors();
    EXPECT_EQ(tetNoMasterFileSelected, rs.internalErrorList[0].error);
    EXPECT_FALSE(rs.internalErrorList[0].breaking);
    EXPECT_EQ(Method::BAC, rs.accessControlInfo.usedMethod);
    EXPECT_EQ(asPASSED, rs.authenticationResults.passiveAuth.state);
}

TEST(ReadSession, FailedAccessControlEndsTheSessionWithError20)
{
    struct Case {
        const char* name;
        ChipKind kind;
        bool skipPace;
        bool wrongKey;
    };
    for (const Case& c : {Case{"wrong BAC key", ChipKind::BacPassport, false, true},
                          Case{"PACE-only chip, PACE skipped", ChipKind::PacePassport, true, false},
                          Case{"wrong PACE key", ChipKind::PacePassport, false, true},
                          Case{"wrong BAP key", ChipKind::BapLicence, false, true}}) {
        SCOPED_TRACE(c.name);
        Session s(ChipSpec{.kind = c.kind});
        s.config.setBool(csSkipPace, c.skipPace);
        if (c.wrongKey) s.chip.updateProfile([](testchip::Profile& p) { p.mrzKey[0] ^= 1; });
        auto reader = s.makeReader();
        ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
        const TReadSessionResult& rs = reader->sessionResults();
        EXPECT_TRUE(hasError(rs, tetAccescControlFailed, true)) << testing::PrintToString(errorTexts(rs));
        EXPECT_TRUE(rs.comBytes.empty());
        EXPECT_TRUE(rs.rawDGS.empty());
        EXPECT_EQ(Method::UNKNOWN, rs.accessControlInfo.usedMethod);
        EXPECT_EQ(asUNKNOWN, rs.authenticationResults.passiveAuth.state);
    }
}

TEST(ReadSession, WithoutEfSodTheGroupsComeFromEfComAndNothingIsChecked)
{
    Session s(ChipSpec{.withoutSod = true});
    auto reader = s.makeReader();
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = reader->sessionResults();
    EXPECT_EQ((std::vector<int32_t>{1, 2, 7, 15}), readDGs(rs));
    EXPECT_TRUE(rs.sodBytes.empty());
    EXPECT_FALSE(hasError(rs, tetAccescControlFailed, true));
    EXPECT_EQ(asUNKNOWN, rs.authenticationResults.passiveAuth.state);
    EXPECT_EQ(asUNKNOWN, rs.authenticationResults.activeAuth.state);
    EXPECT_TRUE(result->documentResultData.faceImages.empty());  // no dissection
    const std::vector<uint8_t> ins = instructions(s.chip);
    EXPECT_EQ(0, std::count(ins.begin(), ins.end(), 0x88));
}

TEST(ReadSession, TheSettingsChooseTheGroupsAndTheLastChecks)
{
    struct Case {
        const char* name;
        int32_t readMask;
        bool checkMrz;
        bool checkAge;
        int32_t ageLow;
        std::vector<int32_t> read;
        TAuthenticationState mrz;
        TAuthenticationState age;
    };
    for (const Case& c : {
             Case{"DG1 and DG2 only", 6, true, true, 18, {1, 2}, asPASSED, asPASSED},
             Case{"checks off", 0x0FFFFFFF, false, false, 18, {1, 2, 7, 15}, asNOT_EXECUTED, asNOT_EXECUTED},
             Case{"too young", 0x0FFFFFFF, true, true, 200, {1, 2, 7, 15}, asPASSED, asFAILED},
             // Without DG1 the chip gives no MRZ to compare.
             Case{"no DG1", 4, true, true, 18, {2}, asNOT_EXECUTED, asPASSED},
         }) {
        SCOPED_TRACE(c.name);
        Session s(ChipSpec{});
        s.config.setInt(csReadICAODGs, c.readMask);
        s.config.setBool(csCheckMRZMaAtch, c.checkMrz);
        s.config.setBool(csCheckAge, c.checkAge);
        s.config.setInt(csAgeLowThres, c.ageLow);
        s.config.setInt(csAgeHighThres, std::max(c.ageLow, 18));
        auto reader = s.makeReader();
        ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
        const TReadSessionResult& rs = reader->sessionResults();
        EXPECT_EQ(c.read, readDGs(rs));
        EXPECT_EQ(c.mrz, rs.authenticationResults.mrzCompare.state);
        EXPECT_EQ(c.age, rs.authenticationResults.ageCheck.state);
    }
}

TEST(DocumentReaders, MapTheirFiles)
{
    Session passport(ChipSpec{});
    Session licence(ChipSpec{.kind = ChipKind::BapLicence});
    auto p = passport.makeReader();
    auto l = licence.makeReader();
    struct Case {
        TMRTDReader* reader;
        int32_t dg;
        int32_t tag;
        TFileId fid;
        const char* desc;
    };
    for (const Case& c : {
             Case{p.get(), 1, 0x61, 0x0101, "DG1 (MRZ)"},
             Case{p.get(), 2, 0x75, 0x0102, "DG2 (Face)"},
             Case{p.get(), 3, 0x63, 0x0103, "Unsupported ICAO DG\\(dg)"},
             Case{p.get(), 15, 0x6F, 0x010F, "DG15 (AA)"},
             Case{p.get(), 17, -1, 0x0100, "Unsupported ICAO DG\\(dg)"},
             Case{l.get(), 1, 0x61, 0x0001, "DG1 (License Holder Info)"},
             Case{l.get(), 2, 0x6B, 0x0002, "Unknown EUDL DG \\(dg)"},
             Case{l.get(), 10, 0x3F, 0x000A, "Unknown EUDL DG \\(dg)"},
             Case{l.get(), 11, 0x6D, 0x000B, "DG11 (AHolder Info)"},
             Case{l.get(), 13, 0x6F, 0x000D, "DG13 (AA)"},
             Case{l.get(), 0, -1, 0x0000, "Unknown EUDL DG \\(dg)"},
         }) {
        SCOPED_TRACE(c.dg);
        EXPECT_EQ(c.tag, c.reader->DG2TAG(c.dg));
        EXPECT_EQ(c.fid, c.reader->fidFromDG(c.dg));
        EXPECT_EQ(c.desc, c.reader->groupNameDesc(c.dg));
        if (c.tag > 0) {
            EXPECT_EQ(c.dg, c.reader->TAG2DG(c.tag));
        }
        EXPECT_EQ(c.tag > 0 ? c.dg : 255, c.reader->DGFromfid(c.fid));
    }
    EXPECT_EQ(-1, p->TAG2DG(0x77));  // EF.SOD is no data group
    EXPECT_EQ(255, p->DGFromfid(0x011D));
    EXPECT_EQ(15, p->AADG());
    EXPECT_EQ(13, l->AADG());
    EXPECT_EQ((TIntArr{1, 2, 7, 11, 12, 14, 15}), p->allSuppDGs());
    EXPECT_EQ((TIntArr{1, 5, 6, 11, 12, 13, 14}), l->allSuppDGs());
    // The mask is a signed value: bit 31 never passes; numbers wrap at 32.
    passport.config.setInt(csReadICAODGs, static_cast<int32_t>(0x80000006u));
    EXPECT_EQ((TIntArr{2, 1, 33}), p->filterSupportedDGs({2, 3, 1, 31, 33}));
    licence.config.setInt(csReadEUDLDGs, 66);
    EXPECT_EQ((TIntArr{1, 6}), l->filterSupportedDGs({1, 5, 6, 14}));
    EXPECT_EQ("00a4040c07a0000002471001", p->appSelectAPDU().AsHexString());
    EXPECT_EQ("00a4040c0ba00000045645444c2d3031", l->appSelectAPDU().AsHexString());
    EXPECT_EQ("00a4000c023f00", l->masterFileApdu().AsHexString());
}

TEST(ReadSession, ReportsProgressThroughToTheEnd)
{
    Session s(ChipSpec{});
    std::vector<std::string> titles;
    double last = 0;
    const int owner = 0;
    installProgressReceiver(&owner, [&](const std::string& title, double overall, double) {
        if (titles.empty() || titles.back() != title) titles.push_back(title);
        last = overall;
    });
    auto reader = s.makeReader();
    ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
    removeProgressReceiver(&owner);
    for (const char* step : {"Setup Access", "Read Security Information", "EF.SOD", "DG1 (MRZ)", "DG2 (Face)",
                             "DG15 (AA)", "Process Authentication", "done"})
        EXPECT_NE(titles.end(), std::find(titles.begin(), titles.end(), step)) << step;
    EXPECT_EQ("done", titles.back());
    EXPECT_NEAR(1.0, last, 1e-9);
}

TEST(ReadSession, TheLogsCarryNoKeyAndNoHolderData)
{
    for (ChipKind kind : {ChipKind::BacPassport, ChipKind::PacePassport}) {
        Session s(ChipSpec{.kind = kind});
        s.config.setBool(csLogReading, true);
        s.config.setBool(csLogAPDUs, true);
        auto reader = s.makeReader();
        std::string log;
        reader->OnLogMessage = [&](const std::string& l, const std::string& st, const std::string& d) {
            log += l + "|" + st + "|" + d + "\n";
        };
        ASSERT_NE(nullptr, reader->doRead(s.hostMrz));
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(std::string::npos, log.find(s.keyMrz));
        EXPECT_EQ(std::string::npos, log.find("ERIKSSON"));
        EXPECT_EQ(std::string::npos, log.find("L898902C"));
    }
}

// Each picture is decoded once in a read: while its data group is read (the
// group's check), and the result document takes that decode instead of
// decoding the picture again, however often it is built.
TEST(ReadSession, DecodesEachPictureOnceForTheReadAndItsDocument)
{
    Session s(ChipSpec{.jpeg2000Face = true});
    auto reader = s.makeReader();
    const uint64_t before = imageDecodeCount();
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    ASSERT_NE(nullptr, result);
    ASSERT_TRUE(reader->sessionResults().rawDGS.contains(2));
    ASSERT_TRUE(reader->sessionResults().rawDGS.contains(7));
    // The JPEG 2000 face, and DG7's portrait and signature.
    EXPECT_EQ(3u, imageDecodeCount() - before);

    TScanSessionResultHelper helper(*result, s.parser.parser());
    const auto doc = helper.asJSON(true);
    ASSERT_EQ(1u, doc["photos"].size());
    EXPECT_FALSE(doc["photos"][0]["data"].get<std::string>().empty());
    helper.asJSON(true);
    EXPECT_EQ(3u, imageDecodeCount() - before);
}

// A picture helper that crashes on every picture: each picture is reported
// of the read's document with the reason, DG1's data and the other files
// stay, and no helper is left.
TEST(ReadSession, APictureDecoderThatCrashesIsReportedAndTheReadGoesOn)
{
    const test_support::TempDir dir{"crashing-helper"};
    const std::filesystem::path helper = std::filesystem::path(dir.path()) / "crashing-picture-helper";
    std::filesystem::copy_file(
        std::filesystem::path(pictureHelperPath()).parent_path() / "misbehaving-picture-helper", helper);
    setPictureHelperPath(helper.string());
    Session s(ChipSpec{.jpeg2000Face = true});
    auto reader = s.makeReader();
    TScanSessionResult* result = reader->doRead(s.hostMrz);
    setPictureHelperPath({});
    ASSERT_NE(nullptr, result);
    EXPECT_TRUE(test_support::noChildLeft());
    TScanSessionResultHelper helperDoc(*result, s.parser.parser());
    const auto doc = helperDoc.asJSON(true);
    EXPECT_NE(doc["scan"]["chipmrz"].get<std::string>().find("ERIKSSON"), std::string::npos);
    std::vector<std::string> pictures;
    for (const auto& entry : doc["issues"]) {
        const std::string desc = entry["desc"];
        if (desc.find("picture decoder") != std::string::npos) pictures.push_back(desc);
        EXPECT_FALSE(entry["breaks"].get<bool>() && desc.find("picture") != std::string::npos) << desc;
    }
    ASSERT_EQ(pictures.size(), 3u) << doc["issues"].dump();
    EXPECT_NE(pictures[0].find("DG2: Face image 0 does not decode: the picture decoder crashed (signal 4"),
              std::string::npos)
        << pictures[0];
    EXPECT_NE(pictures[1].find("DG7: Displayed image 0 does not decode: the picture decoder crashed"),
              std::string::npos)
        << pictures[1];
    ASSERT_EQ(1u, doc["photos"].size());
    EXPECT_EQ(doc["photos"][0]["data"], "");
}
