// The client through the real liblintara.so beside the test program: one
// library state per process, error documents, parses from several threads,
// and the typed values of real result documents (once the document parsers
// accept the specimens; until then those tests skip themselves).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mrz_client/uLintara.h"
#include "mrz_client/uLintaraHandler.h"
#include "platform/clock.h"

using namespace lintara;

namespace {

const std::string kTd3Line0 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
const std::string kTd3Line1 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
const std::string kTd3 = kTd3Line0 + "\r\n" + kTd3Line1 + "\r\n";
const std::string kTd1Line0 = "I<UTOD231458907<<<<<<<<<<<<<<<";
const std::string kTd1Line1 = "7408122F1204159UTO<<<<<<<<<<<6";
const std::string kTd1Line2 = "ERIKSSON<<ANNA<MARIA<<<<<<<<<<";
const std::string kTd1 = kTd1Line0 + "\r\n" + kTd1Line1 + "\r\n" + kTd1Line2;

constexpr int32_t kNoParser = 8;

TEST(LintaraClient, OneLibraryStatePerProcess)
{
    auto first = std::make_unique<lintara::TLintaraHandler>();
    ASSERT_TRUE(first->DidInit());
    EXPECT_EQ(first->Version(), "1.0.1b");
    EXPECT_FALSE(first->DoExperimental());
    EXPECT_FALSE(first->DoCorrector());
    EXPECT_TRUE(first->DoNonZeroFiller());
    first->setDoCorrector(true);

    // The second client gets 2 from MRZ_Init, sets no parameters and parses
    // through the first one's state.
    auto second = std::make_unique<lintara::TLintaraHandler>();
    EXPECT_FALSE(second->DidInit());
    EXPECT_EQ(second->Version(), "1.0.1b");
    EXPECT_TRUE(second->DoCorrector());
    const auto result = second->ParseMRZ(" \r\n  ");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(second->LastParseResult(), 6);
    EXPECT_EQ(result->ErrorCode(), 100);

    // Its end leaves the library initialised for the first one.
    second.reset();
    const auto still = first->ParseMRZ("ABC<a");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->ErrorCode(), 200);
    first->setDoCorrector(false);

    // The first one's end does end it: a new client initialises afresh.
    first.reset();
    lintara::TLintaraHandler again;
    EXPECT_TRUE(again.DidInit());
}

TEST(LintaraClient, ErrorDocuments)
{
    lintara::TLintaraHandler h;
    struct Case {
        std::string text;
        int32_t status, code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"  \r\n ", 6, 100, "Empty data"},
        {"P<UTOa", 5, 200, "Invalid characters"},
        {std::string(20, 'A'), 8, 400, "No suitable parser available"},
    };
    for (const auto& c : cases) {
        const auto r = h.ParseMRZ(c.text);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(h.LastParseResult(), c.status) << c.text;
        EXPECT_FALSE(r->IsValid());
        EXPECT_EQ(r->ErrorCode(), c.code) << c.text;
        EXPECT_EQ(r->ErrorMessage(), c.message) << c.text;
        EXPECT_EQ(r->ParserType(), "");
        EXPECT_EQ(r->findValue("age"), "");
        EXPECT_EQ(r->RawMrz(), "");
    }
    // The invalid character is reported where it stands.
    const auto r = h.ParseMRZ("P<UTOa");
    const auto data = r->asJsonObject()["data"];
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]["char"], "a");
    EXPECT_EQ(data[0]["line"], 1);
    EXPECT_EQ(data[0]["pos"], 6);
    EXPECT_NE(h.ParseMRZToJSON("").find("\"errorcode\": 100"), std::string::npos);
}

// Each thread parses its own text many times through a shared client (the
// chip library's read thread and its caller) or a second client (the
// program): none ever gets another's document.
void parseFromThreads(const std::vector<std::string>& texts, int rounds)
{
    lintara::TLintaraHandler shared;
    lintara::TLintaraHandler other;
    std::vector<std::string> expected;
    for (const auto& t : texts) expected.push_back(shared.ParseMRZToJSON(t));
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            if (texts[i] != texts[j]) {
                ASSERT_NE(expected[i], expected[j]) << texts[i] << " / " << texts[j];
            }
        }
    }

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i) {
        lintara::TLintaraHandler& client = i + 1 < texts.size() ? shared : other;
        threads.emplace_back([&, i] {
            for (int n = 0; n < rounds; ++n) {
                const auto r = client.ParseMRZ(texts[i]);
                if (!r || r->asJson(true) != expected[i]) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LintaraClient, ParsesFromSeveralThreadsNeverMix)
{
    // Error documents that differ in the invalid character and its place.
    parseFromThreads({"AAAAAAa", "BBb", "CCCCCCCCCCCCc<<", "DDDD\nDDd"}, 50);
}

TEST(LintaraClient, DocumentsFromSeveralThreadsNeverMix)
{
    parseFromThreads({kTd3, kTd1, kTd3, kTd1}, 40);
}

TEST(LintaraClient, TypedValuesOfAPassport)
{
    lintara::TLintaraHandler h;
    const auto r = h.ParseMRZ(kTd3);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(h.LastParseResult(), kNoParser);
    ASSERT_TRUE(r->IsValid()) << r->asJson(true);
    EXPECT_TRUE(r->ValidNoErrors());
    EXPECT_EQ(r->ParserType(), "TD3");
    EXPECT_TRUE(r->isTD3());
    EXPECT_FALSE(r->isDriversLicense());
    EXPECT_EQ(r->NFCID(), "NFC_ICAO");
    EXPECT_EQ(r->DocCode(), "P-<-TD3");
    EXPECT_EQ(r->LineCount(), 2);
    EXPECT_EQ(r->CharsPerLine(), 44);
    EXPECT_EQ(r->KMRZ(), "L898902C3674081221204159");
    EXPECT_TRUE(r->KMRZOk());
    EXPECT_TRUE(r->CDsOk());
    EXPECT_EQ(r->RefugeeDocCode(), "N/A");
    EXPECT_EQ(r->RawMrz(), kTd3Line0 + "\r\n" + kTd3Line1);
    EXPECT_EQ(r->findValue("gendercode", "sex"), "F");
    EXPECT_EQ(r->findValue("lastname"), "Eriksson");
    EXPECT_EQ(r->findValue("age"), "49");  // today is 2024-06-15
    EXPECT_EQ(r->DateOfBirth(), *plat::encodeDate(1974, 8, 12));
    EXPECT_EQ(r->DateOfExpiry(), *plat::encodeDate(2012, 4, 15));

    ASSERT_GE(r->CDsCount(), 4);
    const TMrzCheckDigitItem docnum = r->getCheckDigitItem(0);
    EXPECT_EQ(docnum.id, "docnum");
    EXPECT_EQ(docnum.read, "6");
    EXPECT_TRUE(docnum.match);
    bool sawSex = false;
    for (int32_t i = 0; i < r->PartsCount(); ++i) {
        const TMrzRawPartItem part = r->getRawPartItem(i);
        if (part.name != "sex") continue;
        sawSex = true;
        EXPECT_EQ(part.value, "F");
        EXPECT_EQ(part.line, 2);
        EXPECT_EQ(part.pos, 21);
        EXPECT_EQ(part.length, 1);
    }
    EXPECT_TRUE(sawSex);

    lintara::TLintaraResultData* d = r->ResultData();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->data.has_value());
    EXPECT_EQ(d->data->age, 49);
    EXPECT_EQ(d->Line_1, kTd3Line1);
    EXPECT_EQ(d->typeid_, 4);
    EXPECT_EQ(d->nfctype, 1);
    ASSERT_TRUE(d->status.has_value());
    EXPECT_EQ(d->status->kmrz, r->KMRZ());
}

TEST(LintaraClient, ThreeLinesOfAnIdentityCard)
{
    lintara::TLintaraHandler h;
    const auto r = h.ParseMRZ(kTd1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(h.LastParseResult(), kNoParser);
    ASSERT_TRUE(r->IsValid()) << r->asJson(true);
    EXPECT_TRUE(r->isTD1());
    EXPECT_EQ(r->LineCount(), 3);
    EXPECT_EQ(r->CharsPerLine(), 30);
    EXPECT_EQ(r->RawMrz(), kTd1Line0 + "\r\n" + kTd1Line1 + "\r\n" + kTd1Line2);
    EXPECT_EQ(r->KMRZ(), "D23145890774081221204159");
    EXPECT_EQ(r->findValue("documentnumber"), "D23145890");
}

}  // namespace
