// The chip reading client against a test chip library (libsorvane.so built
// for these tests), loaded through the program's own loader; the library's
// control exports set its readers and the document every read answers, and
// its call log shows what the client sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "app/clients/uSorvaneHandler.h"
#include "app/settings/uProgSettings.h"
#include "clients_test_util.h"
#include "mrz_client/library_loader.h"
#include "tests/support/console_capture.h"

using namespace velmora;
using namespace clients_test;
using test_support::consoleOf;
using test_support::typeName;

namespace {

using Configure_Fn = void (*)(const char*, const char*, int32_t, int32_t);
using CallLog_Fn = int32_t (*)(char*, int32_t*);
using ClearLog_Fn = void (*)();

struct Kova {
    Configure_Fn configure = nullptr;
    CallLog_Fn callLog = nullptr;
    ClearLog_Fn clearLog = nullptr;
};

Kova bindControl()
{
    Kova k;
    k.configure = reinterpret_cast<Configure_Fn>(sorvaneLoader().loadFunction("KOVASIM_Configure", true));
    k.callLog = reinterpret_cast<CallLog_Fn>(sorvaneLoader().loadFunction("KOVASIM_CallLog", true));
    k.clearLog = reinterpret_cast<ClearLog_Fn>(sorvaneLoader().loadFunction("KOVASIM_ClearLog", true));
    return k;
}

std::string callLog(const Kova& k)
{
    int32_t len = 0;
    k.callLog(nullptr, &len);
    std::string text(size_t(len), '\0');
    k.callLog(text.data(), &len);
    return text;
}

class ChipClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseSorvaneLibrary();
        SetSorvaneLibraryFolder(BRELM_FAKE_KOVA_DIR);
        ASSERT_TRUE(LoadSorvaneLibrary());
        kova = bindControl();
        kova->configure("Beta Reader 0|Alpha Reader 1", "{}", 10, 0);
        kova->clearLog();
    }
    void TearDown() override { ReleaseSorvaneLibrary(); }

    TSorvaneHandlerOptions options(bool photo = false, bool trustStore = false)
    {
        TSorvaneHandlerOptions o;
        o.getPhoto = [photo] { return photo; };
        o.trustStoreConfigured = [trustStore] { return trustStore; };
        return o;
    }

    std::optional<Kova> kova;
};

TEST_F(ChipClient, FindMatchingDeviceFollowsThePreferredOrderIgnoringAsciiCase)
{
    TSorvaneHandler handler(options());
    struct Case {
        std::vector<std::string> prefs;
        std::string expected;
    };
    const Case cases[] = {
        {{"alpha", "beta"}, "Alpha Reader 1"},
        {{"BETA"}, "Beta Reader 0"},
        {{"", "gamma"}, ""},  // an empty name matches nothing
        {{"reader 1"}, "Alpha Reader 1"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(handler.findMatchingDevice(c.prefs), c.expected);
    }
    EXPECT_EQ(handler.devices(), (std::vector<std::string>{"Beta Reader 0", "Alpha Reader 1"}));
}

TEST_F(ChipClient, ReadSessionSetsTheReadSettingsWithTheIntegrityChecksOn)
{
    struct Case {
        bool photo, trustStore;
        const char* expected;
    };
    const Case cases[] = {
        {false, false,
         "KOVA_SETConfigBool(1,0)\nKOVA_SETConfigBool(2,-1)\nKOVA_SETConfigBool(3,-1)\nKOVA_SETConfigBool(4,"
         "0)\n"
         "KOVA_SETConfigBool(5,-1)\nKOVA_PrivacyAllowNone()\nKOVA_SetAccessMode(1)\nKOVA_SETConfigInt(50,2)\n"
         "KOVA_SETConfigInt(51,2)\nKOVA_SetAgeSmartMode(-1)\nKOVA_ReadNFC(Alpha Reader 1)\n"},
        {true, true,
         "KOVA_SETConfigBool(1,0)\nKOVA_SETConfigBool(2,-1)\nKOVA_SETConfigBool(3,-1)\nKOVA_SETConfigBool(4,-"
         "1)\n"
         "KOVA_SETConfigBool(5,-1)\nKOVA_PrivacyAllowNone()\nKOVA_SetAccessMode(1)\nKOVA_SETConfigInt(50,6)\n"
         "KOVA_SETConfigInt(51,66)\nKOVA_SetAgeSmartMode(-1)\nKOVA_ReadNFC(Alpha Reader 1)\n"},
    };
    for (const auto& c : cases) {
        TSorvaneHandler handler(options(c.photo, c.trustStore));
        kova->clearLog();
        const TChipReadStart start = handler.doReadSession("P<UTOERIKSSON", "Alpha Reader 1");
        EXPECT_EQ(start.answer, KOVA_STATUS_OK);
        EXPECT_EQ(callLog(*kova), c.expected);
    }
}

TEST_F(ChipClient, ResultsArriveOnTheMainThreadInReadOrderAndRefusedReadsGetNone)
{
    // The first read lasts long enough that the second call surely finds it
    // running, however slow the machine.
    kova->configure("Beta Reader 0|Alpha Reader 1", "{}", 1000, 0);
    TSorvaneHandler handler(options());
    std::vector<uint64_t> got;
    std::atomic<bool> offThread{false};
    handler.setOnResults([&](uint64_t readId, std::unique_ptr<IChipReadResult> result) {
        if (!onMainThread()) offThread = true;
        EXPECT_NE(result, nullptr);
        got.push_back(readId);
    });
    const TChipReadStart first = handler.doReadSession("MRZ", "Beta Reader 0");
    const TChipReadStart busy = handler.doReadSession("MRZ", "Beta Reader 0");
    const TChipReadStart unknown = handler.doReadSession("MRZ", "No Such Reader");
    EXPECT_EQ(first.answer, KOVA_STATUS_OK);
    EXPECT_EQ(busy.answer, KOVA_STATUS_BUSY);
    EXPECT_EQ(unknown.answer, KOVA_STATUS_UNKNOWN_READER);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
    const TChipReadStart second = handler.doReadSession("MRZ", "Beta Reader 0");
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (std::vector<uint64_t>{first.readId, second.readId}));
    EXPECT_FALSE(offThread);
}

// Two reads queued before the first result reaches the main thread, the
// trust store coming or going between them: each result is judged with the
// CSCA check its own read was made with.
TEST_F(ChipClient, EachResultIsJudgedWithTheTrustStoreOfItsOwnRead)
{
    const std::string cscaFailed =
        R"({"scan":{"accessmethod":"BAP"},"rawinfo":{"EF":{"COM":"60","SOD":"77"}},"checksitems":[)"
        R"({"uid":"comsid-crosscheck","performed":true,"ostateint":3},)"
        R"({"uid":"kova-cert-data-check","performed":true,"ostateint":2},)"
        R"({"uid":"kova-integrity-data-check","performed":true,"ostateint":3},)"
        R"({"uid":"sod-dg-val-pa","performed":true,"ostateint":3}]})";
    kova->configure("R", cscaFailed.c_str(), 1, 0);
    for (const bool firstWithTrustStore : {true, false}) {
        SCOPED_TRACE(firstWithTrustStore ? "trust store, then none" : "none, then a trust store");
        bool trustStore = firstWithTrustStore;
        TSorvaneHandlerOptions o = options();
        o.trustStoreConfigured = [&trustStore] { return trustStore; };
        TSorvaneHandler handler(o);
        std::map<uint64_t, bool> valid;
        handler.setOnResults([&](uint64_t readId, std::unique_ptr<IChipReadResult> result) {
            ASSERT_NE(result, nullptr);
            valid[readId] = result->IsValid();
        });
        const TChipReadStart first = handler.doReadSession("MRZ", "R");
        ASSERT_EQ(first.answer, KOVA_STATUS_OK);
        trustStore = !firstWithTrustStore;
        // The library is busy until it has answered the first read; its
        // result waits, undelivered, for the main thread.
        TChipReadStart second;
        Watchdog dog("second read queued");
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            second = handler.doReadSession("MRZ", "R");
        } while (second.answer == KOVA_STATUS_BUSY);
        ASSERT_EQ(second.answer, KOVA_STATUS_OK);
        ASSERT_TRUE(pumpUntil([&] { return valid.size() == 2; }));
        EXPECT_EQ(valid[first.readId], !firstWithTrustStore);
        EXPECT_EQ(valid[second.readId], firstWithTrustStore);
    }
}

TEST_F(ChipClient, UnparsableResultReachesTheReceiverAsNoneAndAThrowingReceiverIsContained)
{
    kova->configure("R", "{not json", 1, 0);
    TSorvaneHandler handler(options());
    int calls = 0;
    handler.setOnResults([&](uint64_t, std::unique_ptr<IChipReadResult> result) {
        ++calls;
        EXPECT_EQ(result, nullptr);
        throw std::runtime_error("receiver fails");
    });
    ASSERT_EQ(handler.doReadSession("MRZ", "R").answer, KOVA_STATUS_OK);
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    ASSERT_EQ(handler.doReadSession("MRZ", "R").answer, KOVA_STATUS_OK)
        << "the client goes on after a failing receiver";
    ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
}

// A chip answer that breaks off in the middle of the holder's name, and a
// receiver whose error quotes the name: the console says where and which
// type, and holds no byte of the name.
TEST_F(ChipClient, AnAnswerBrokenInAHoldersNameLeavesNoByteOfItOnTheConsole)
{
    const std::string broken = R"({"iserror":false,"scan":{"chipdata":{"surname":"ERIKSSON<<ANNA)";
    kova->configure("R", broken.c_str(), 1, 0);
    TSorvaneHandler handler(options());
    int calls = 0;
    handler.setOnResults([&](uint64_t, std::unique_ptr<IChipReadResult> result) {
        ++calls;
        EXPECT_EQ(result, nullptr);
        throw std::runtime_error("no verdict for ERIKSSON<<ANNA");
    });
    bool delivered = false;
    const std::string said = consoleOf([&] {
        delivered = handler.doReadSession("MRZ", "R").answer == 0 && pumpUntil([&] { return calls == 1; });
    });
    ASSERT_TRUE(delivered);
    EXPECT_EQ(said, "chip result failed: " + typeName(typeid(nlohmann::json::parse_error)) +
                        "\nchip result receiver failed: std::runtime_error\n");
    for (const char* name : {"ERIKSSON", "ANNA"}) EXPECT_EQ(said.find(name), std::string::npos) << said;
}

TEST_F(ChipClient, FailedInitRegistersNoCallbacksAndShowsUnknownVersion)
{
    kova->configure("R", "{}", 1, KOVA_STATUS_ALREADY_INITIALISED);
    TSorvaneHandler handler(options());
    EXPECT_FALSE(handler.InitOK());
    EXPECT_EQ(handler.InitError(), KOVA_STATUS_ALREADY_INITIALISED);
    EXPECT_EQ(handler.version(), "?");
    EXPECT_EQ(handler.dumpinfo(), "Did Init : 0\r\nInit Err: 2Ver : ?");
    EXPECT_EQ(callLog(*kova).find("CallBack"), std::string::npos);
}

TEST_F(ChipClient, InitReadsVersionsAndModesGoThroughTheLibrary)
{
    TSorvaneHandler handler(options());
    EXPECT_TRUE(handler.InitOK());
    EXPECT_EQ(handler.version(), "1.1.3alpha");
    EXPECT_EQ(handler.dumpinfo(), "Did Init : -1\r\nInit Err: 0Ver : 1.1.3alpha");
    handler.SetAccessMode(TKovaAccessMode::amSecure);
    EXPECT_EQ(handler.AccessMode(), TKovaAccessMode::amSecure);
    handler.SetAccessMode(TKovaAccessMode::amFast);
    EXPECT_EQ(handler.AccessMode(), TKovaAccessMode::amFast);
    handler.SetAgeModeSmart(true);
    EXPECT_TRUE(handler.AgeModeSmart());
    handler.SetAgeModeSmart(false);
    EXPECT_FALSE(handler.AgeModeSmart());
}

TEST_F(ChipClient, DestroyingDuringAReadEndsWithoutDeliveringIntoTheGoneHandler)
{
    kova->configure("R", "{}", 300, 0);
    int calls = 0;
    {
        Watchdog dog("chip client shut-down during a read");
        TSorvaneHandler handler(options());
        handler.setOnResults([&](uint64_t, std::unique_ptr<IChipReadResult>) { ++calls; });
        ASSERT_EQ(handler.doReadSession("MRZ", "R").answer, KOVA_STATUS_OK);
    }
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 0);
}

TEST(ChipClientBinding, MissingLibraryOrFunctionGivesTheLoaderTexts)
{
    ReleaseSorvaneLibrary();
    SetSorvaneLibraryFolder(std::string(BRELM_CLIENTS_VARIANTS) + "/no-KOVA_ReadNFC");
    try {
        TSorvaneHandler handler;
        FAIL() << "bound without KOVA_ReadNFC";
    } catch (const lintara::ELibraryLoadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error loading KOVA library. Func KOVA_ReadNFC\r\n", 0), 0u)
            << e.what();
    }
    ReleaseSorvaneLibrary();
    TempDir empty("no-kova");
    SetSorvaneLibraryFolder(empty.path());
    try {
        TSorvaneHandler handler;
        FAIL() << "bound without a library";
    } catch (const lintara::ELibraryLoadError& e) {
        EXPECT_STREQ(e.what(), "Error loading KOVA library. libsorvane.so not foud / loaded");
    }
    ReleaseSorvaneLibrary();
}

}  // namespace
