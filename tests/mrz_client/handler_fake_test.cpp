// TLintaraHandler against the recording stand-in: what it calls, in which
// order, with which text, and how it takes the answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_lintara.h"
#include "mrz_client/uLintara.h"
#include "mrz_client/uLintaraHandler.h"

using namespace lintara;

namespace {

using Log = std::vector<std::string>;

// The folder comes in as a compile-time definition and holds the full and partial builds in
// subfolders.
const std::string kFakes = MRZ_CLIENT_FAKES;

class LintaraHandlerCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Any library a previous test loaded is released first, so the next client loads from the
        // folder set here.
        lintara::ReleaseLintaraLibrary();
        lintara::SetLintaraLibraryFolder(kFakes + "/full");
        // The test opens the same file the client loads, and construction resets the fake's state.
        fake = std::make_unique<FakeLintara>(kFakes + "/full/liblintara.so");
    }
    void TearDown() override
    {
        // The client's library is released and the folder cleared before the control handle
        // closes.
        lintara::ReleaseLintaraLibrary();
        lintara::SetLintaraLibraryFolder("");
        fake.reset();
    }

    // A client made and the log cleared.
    std::unique_ptr<lintara::TLintaraHandler> client()
    {
        auto h = std::make_unique<lintara::TLintaraHandler>();
        // The log is cleared after construction, so tests see only the calls they make themselves.
        fake->clearLog();
        return h;
    }

    std::unique_ptr<FakeLintara> fake;
};

TEST_F(LintaraHandlerCalls, TheFirstClientInitialisesAndSetsTheParameters)
{
    auto first = std::make_unique<lintara::TLintaraHandler>();
    EXPECT_TRUE(first->DidInit());
    EXPECT_EQ(first->Version(), kFakeLintaraVersion);
    // When Init succeeds, the handler reads the version by size and then by buffer, then sets
    // parameters 3, 2 and 1 to 0, 0 and -1.
    EXPECT_EQ(fake->log(), (Log{"Init", "Version length", "Version buffer", "SetParam 3 0", "SetParam 2 0",
                                "SetParam 1 -1"}));

    // A later client finds the library initialised: it sets nothing and never
    // ends the library's state.
    fake->clearLog();
    auto second = std::make_unique<lintara::TLintaraHandler>();
    // Here Init answers ALREADY_INITIALISED, so DidInit is false, but the version is still read.
    EXPECT_FALSE(second->DidInit());
    EXPECT_EQ(second->Version(), kFakeLintaraVersion);
    EXPECT_EQ(fake->log(), (Log{"Init", "Version length", "Version buffer"}));
    fake->clearLog();
    second.reset();
    EXPECT_EQ(fake->log(), Log{});
    first.reset();
    EXPECT_EQ(fake->log(), Log{"Done"});
}

TEST_F(LintaraHandlerCalls, AFailedVersionCallLeavesTheVersionEmpty)
{
    // Both MRZ_Version calls fail, but construction goes ahead and DidInit stays true.
    fake->setAnswers(MRZ_STATUS_NOT_INITIALISED, MRZ_STATUS_OK, MRZ_STATUS_OK, MRZ_STATUS_OK);
    lintara::TLintaraHandler h;
    EXPECT_EQ(h.Version(), "");
    EXPECT_TRUE(h.DidInit());
}

TEST_F(LintaraHandlerCalls, EveryParseSendsTheCleanedTextAsOneUnit)
{
    auto h = client();
    const std::string line(30, 'A');
    struct Case {
        std::string input, sent;
    };
    // All whitespace and line breaks are removed, including inside a line. Whitespace alone sends
    // 0 bytes, three 30-character lines send 90, and the last case sends 19 characters.
    const std::vector<Case> cases = {
        {"  \r\n ", ""},
        {line + "\r\n" + line + "\r\n" + line + "\r\n", line + line + line},
        {" P<UTO ERIKSSON\n<<ANNA\r\n", "P<UTOERIKSSON<<ANNA"},
    };
    for (const auto& c : cases) {
        fake->clearLog();
        const auto result = h->ParseMRZ(c.input, false);  // the flag changes nothing
        ASSERT_NE(result, nullptr);
        // Every parse first sets parameter 1 to -1, then parses, then fetches the result in two
        // calls.
        EXPECT_EQ(fake->log(), (Log{"SetParam 1 -1", "Parse " + std::to_string(c.sent.size()) + ":" + c.sent,
                                    "GetResult length", "GetResult buffer"}));
    }
}

TEST_F(LintaraHandlerCalls, TheResultIsTheDocumentWhateverTheParseAnswered)
{
    auto h = client();
    const std::string doc =
        R"({"valid": false, "errorcode": 400, "errormsg": "No suitable parser available", "data": null})";
    fake->setResult(doc);
    fake->setAnswers(MRZ_STATUS_OK, MRZ_STATUS_NO_PARSER, MRZ_STATUS_OK, MRZ_STATUS_OK);
    const auto result = h->ParseMRZ("ABC");
    ASSERT_NE(result, nullptr);
    // The parse answer is kept apart from the result, and the result still comes from the
    // document.
    EXPECT_EQ(h->LastParseResult(), MRZ_STATUS_NO_PARSER);
    EXPECT_EQ(result->ErrorCode(), 400);
    EXPECT_EQ(result->ErrorMessage(), "No suitable parser available");
    // The documents are compared as parsed JSON, not as text.
    EXPECT_EQ(nlohmann::ordered_json::parse(h->ParseMRZToJSON("ABC")), nlohmann::ordered_json::parse(doc));

    // An empty result text is still a result, an invalid one.
    fake->setResult("");
    const auto empty = h->ParseMRZ("ABC");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->IsValid());
}

TEST_F(LintaraHandlerCalls, NoResultTextGivesNoResult)
{
    auto h = client();
    fake->setAnswers(MRZ_STATUS_OK, MRZ_STATUS_NOT_INITIALISED, MRZ_STATUS_NOT_INITIALISED, MRZ_STATUS_OK);
    // When GetResult fails there is no result text, which gives a null result and the JSON text
    // "{}", while LastParseResult keeps the parse's answer.
    EXPECT_EQ(h->ParseMRZ("ABC"), nullptr);
    EXPECT_EQ(h->LastParseResult(), MRZ_STATUS_NOT_INITIALISED);
    EXPECT_EQ(h->ParseMRZToJSON("ABC"), "{}");
}

TEST_F(LintaraHandlerCalls, ParametersAreReadAndWrittenThroughTheLibrary)
{
    auto h = client();
    struct Case {
        int32_t answer, value;
        bool expected;
    };
    // Both -1 and 1 read as true and 0 reads as false, and any failed GetParam reads as false
    // whatever the stored value.
    const std::vector<Case> cases = {{MRZ_STATUS_OK, -1, true},
                                     {MRZ_STATUS_OK, 1, true},
                                     {MRZ_STATUS_OK, 0, false},
                                     {MRZ_STATUS_BAD_ARGUMENT, -1, false},
                                     {MRZ_STATUS_NOT_INITIALISED, 0, false}};
    for (const auto& c : cases) {
        fake->setAnswers(MRZ_STATUS_OK, MRZ_STATUS_OK, MRZ_STATUS_OK, c.answer);
        for (int32_t id : {1, 2, 3}) fake->setParamValue(id, c.value);
        EXPECT_EQ(h->DoNonZeroFiller(), c.expected) << c.answer << " " << c.value;
        EXPECT_EQ(h->DoCorrector(), c.expected) << c.answer << " " << c.value;
        EXPECT_EQ(h->DoExperimental(), c.expected) << c.answer << " " << c.value;
    }
    fake->clearLog();
    h->setDoCorrector(true);
    h->setDoExperimental(false);
    h->setDoNonZeroFiller(false);
    // Each setter writes its own id (corrector 2, experimental 3, non-zero filler 1), with true
    // sent as -1 and false as 0.
    EXPECT_EQ(fake->log(), (Log{"SetParam 2 -1", "SetParam 3 0", "SetParam 1 0"}));
    // Nothing is cached: every read asks the library.
    fake->clearLog();
    h->DoCorrector();
    h->DoCorrector();
    EXPECT_EQ(fake->log(), (Log{"GetParam 2", "GetParam 2"}));
}

TEST_F(LintaraHandlerCalls, AMissingLibraryOrFunctionStopsTheClient)
{
    lintara::ReleaseLintaraLibrary();
    lintara::SetLintaraLibraryFolder(kFakes + "/partial");
    try {
        lintara::TLintaraHandler h;
        FAIL() << "created without MRZ_GetParam";
    } catch (const ELibraryLoadError& e) {
        // rfind at position 0 checks only that the message starts with this prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Error loading MRZ library. Func MRZ_GetParam\r\n", 0), 0u)
            << e.what();
    }

    lintara::ReleaseLintaraLibrary();
    // BRELM_TEST_HOME must be set in the environment, and the folder named here holds no library.
    lintara::SetLintaraLibraryFolder(std::string(std::getenv("BRELM_TEST_HOME")) + "/nothing");
    try {
        lintara::TLintaraHandler h;
        FAIL() << "created without the library";
    } catch (const ELibraryLoadError& e) {
        EXPECT_STREQ(e.what(), "Error loading MRZ library. liblintara.so not foud / loaded");
    }
}

}  // namespace
