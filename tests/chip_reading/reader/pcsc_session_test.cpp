// Whole sessions of the passport and licence readers through pcsc-lite: the
// test chip is the card in the virtual reader (pcscd + vpcd, scripts/chip-rig).
#include <gtest/gtest.h>

#include <algorithm>

#include "chip_reading/reader/pcsc_connector.h"
#include "chip_reading/result/uScanSessionResultDataHelper.h"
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

// The session's chip as the card in the virtual reader, connected through
// pcsc-lite.
struct InReader {
    explicit InReader(Session& s) : card(s.chip)
    {
        problem = testchip::chipRigProblem(kReader);
        if (!problem.empty() || !card.insert(problem)) return;
        connector.Init();
        const auto& list = connector.ReaderList();
        const auto it = std::find(list.begin(), list.end(), kReader);
        if (it == list.end()) {
            problem = "no reader " + kReader;
            return;
        }
        connector.UseReaderNum(static_cast<int32_t>(it - list.begin()));
        if (!connector.Connect()) problem = "cannot connect to " + kReader;
    }
    ~InReader() { connector.Disconnect(); }
    bool ready() const { return problem.empty(); }
    // One whole session through the reader.
    TScanSessionResult* read(Session& s)
    {
        reader = s.makeReader(connector);
        return reader->doRead(s.hostMrz);
    }

    testchip::VpcdCard card;
    TPCSCConnector connector;
    std::string problem;
    std::unique_ptr<TMRTDReader> reader;  // goes first: it uses the connector
};

struct FaceCase {
    const char* name;
    ChipKind kind;
    int faceQuality;  // 89: a DG2 of about 44 KB, 94: about 78 KB
    testchip::OddReadAnswer answer = testchip::OddReadAnswer::Fitted;
};

class PcscLargeFace : public testing::TestWithParam<FaceCase> {};

struct DamagedFaceCase {
    const char* name;
    Bytes (*served)();
};

class PcscDamagedFace : public testing::TestWithParam<DamagedFaceCase> {};

// What the program needs of a chip result document to count it for a
// verdict: EF.SOD and EF.COM, an access method, and the integrity checks
// passed (CSCA included, as the session has a trust store).
void expectCountable(const nlohmann::ordered_json& doc)
{
    ASSERT_FALSE(doc.contains("iserror"));
    EXPECT_FALSE(doc["rawinfo"]["EF"]["SOD"].get<std::string>().empty());
    EXPECT_FALSE(doc["rawinfo"]["EF"]["COM"].get<std::string>().empty());
    EXPECT_NE("Unknown", doc["scan"]["accessmethod"].get<std::string>());
    for (const char* uid :
         {"sod-dg-val-pa", "kova-integrity-data-check", "comsid-crosscheck", "kova-cert-data-check"}) {
        const auto& rows = doc["checksitems"];
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r["uid"] == uid; });
        ASSERT_NE(rows.end(), row) << uid;
        EXPECT_TRUE((*row)["performed"].get<bool>()) << uid;
        EXPECT_EQ(static_cast<int>(asPASSED), (*row)["ostateint"].get<int>()) << uid;
    }
}

}  // namespace

TEST_P(PcscSession, ReadsTheWholeDocument)
{
    const PcscCase& c = GetParam();
    Session s(ChipSpec{.kind = c.kind});
    InReader in(s);
    ASSERT_TRUE(in.ready()) << in.problem;

    TScanSessionResult* result = in.read(s);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = in.reader->sessionResults();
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
    EXPECT_GT(in.card.apduCount(), 10u);
}

INSTANTIATE_TEST_SUITE_P(
    OverPcsc, PcscSession,
    testing::Values(PcscCase{"BacPassport", ChipKind::BacPassport, TAccessControlMethod::BAC, asPASSED},
                    PcscCase{"PacePassport", ChipKind::PacePassport, TAccessControlMethod::PACE, asPASSED},
                    PcscCase{"BapLicence", ChipKind::BapLicence, TAccessControlMethod::BAP, asNOT_EXECUTED}),
    [](const testing::TestParamInfo<PcscCase>& info) { return std::string(info.param.name); });

// A real face past 32 KB (read with the odd READ BINARY) and past 64 KB (its
// length in the 83 form as well), under BAC and under PACE with AES, also
// from a chip whose B1 answers state the whole rest of the file.
TEST_P(PcscLargeFace, IsReadWholeCheckedAndDecoded)
{
    const FaceCase& c = GetParam();
    Session s(ChipSpec{.kind = c.kind, .faceQuality = c.faceQuality});
    s.chip.updateProfile([&](testchip::Profile& p) { p.oddReadAnswer = c.answer; });
    InReader in(s);
    ASSERT_TRUE(in.ready()) << in.problem;

    TScanSessionResult* result = in.read(s);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = in.reader->sessionResults();
    EXPECT_TRUE(rs.internalErrorList.empty()) << rs.dumpErrors();
    EXPECT_EQ(asPASSED, rs.authenticationResults.socCSCADSStatus.state);
    expectWholeCheckedFace(s, rs, *result);
}

INSTANTIATE_TEST_SUITE_P(OverPcsc, PcscLargeFace,
                         testing::Values(FaceCase{"Bac44K", ChipKind::BacPassport, 89},
                                         FaceCase{"Bac78K", ChipKind::BacPassport, 94},
                                         FaceCase{"PaceAes44K", ChipKind::PacePassport, 89},
                                         FaceCase{"PaceAes78K", ChipKind::PacePassport, 94},
                                         // B1 answered as vsmartcard's cards do
                                         FaceCase{"Bac78KRestOfFile", ChipKind::BacPassport, 94,
                                                  testchip::OddReadAnswer::RestOfFile},
                                         FaceCase{"PaceAes78KRestOfFile", ChipKind::PacePassport, 94,
                                                  testchip::OddReadAnswer::RestOfFile}),
                         [](const testing::TestParamInfo<FaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PcscLargeFiles, AChipWithoutTheOddReadBinaryLosesTheFaceOnly)
{
    Session s(ChipSpec{.faceQuality = 89});
    s.chip.updateProfile([](testchip::Profile& p) { p.oddReadBinary = false; });
    InReader in(s);
    ASSERT_TRUE(in.ready()) << in.problem;

    ASSERT_NE(nullptr, in.read(s));
    const TReadSessionResult& rs = in.reader->sessionResults();
    expectFaceLostToRefusedOddRead(rs);
}

// A passport whose face does not parse: DG1, the chip's MRZ, the holder's age
// and the checks the program counts are all there; DG2 is reported by name
// and keeps its bytes.
TEST_P(PcscDamagedFace, LeavesTheRestOfTheReadCountable)
{
    Session s(ChipSpec{.groupBytes = {{2, GetParam().served()}}});
    InReader in(s);
    ASSERT_TRUE(in.ready()) << in.problem;

    TScanSessionResult* result = in.read(s);
    ASSERT_NE(nullptr, result);
    const TReadSessionResult& rs = in.reader->sessionResults();
    ASSERT_EQ(1u, rs.internalErrorList.size()) << rs.dumpErrors();
    const TTagError& damaged = rs.internalErrorList[0];
    EXPECT_TRUE(damaged.msg.starts_with("DG2 (Face) (file 0102): ")) << damaged.msg;
    EXPECT_FALSE(damaged.breaking);
    EXPECT_TRUE(rs.rawDGS.at(2) == s.files.at(0x0102));

    const auto doc = nlohmann::ordered_json::parse(chipResultDocumentText(result, s.parser.parser()));
    expectCountable(doc);
    std::string chipMrz = doc["scan"]["chipmrz"].get<std::string>();
    std::erase(chipMrz, '\r');
    std::erase(chipMrz, '\n');
    EXPECT_EQ(resfix::mrzOf(resfix::specimen()), chipMrz);
    const auto holder = nlohmann::ordered_json::parse(resfix::icaoDocument(resfix::specimen()))["data"];
    EXPECT_EQ(holder["birthdate"], doc["scan"]["mrzparsed"]["data"]["birthdate"]);
    EXPECT_EQ(holder["age"], doc["scan"]["mrzparsed"]["data"]["age"]);
    EXPECT_TRUE(result->documentResultData.holderAge().has_value());
    EXPECT_EQ(s.lastName, result->documentResultData.lastName);
    ASSERT_EQ(1u, doc["issues"].size());
    EXPECT_NE(std::string::npos,
              doc["issues"][0]["desc"].get<std::string>().find("DG2 (Face) (file 0102): "));
    EXPECT_FALSE(doc["issues"][0]["breaks"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(OverPcsc, PcscDamagedFace,
                         testing::Values(DamagedFaceCase{"NoTemplate", faceOfNoTemplate},
                                         DamagedFaceCase{"NoRecordHeader", faceWithoutRecordHeader}),
                         [](const testing::TestParamInfo<DamagedFaceCase>& info) {
                             return std::string(info.param.name);
                         });
