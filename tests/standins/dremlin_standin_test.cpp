// The eID reader stand-in, driven through its exports the way the program
// binds them: loaded by absolute path, the eight functions bound by name.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "standin_test_util.h"
#include "standins/dremlin/dremlin_api.h"
#include "standins/dremlin/dremlin_sim.h"
#include "tests/support/standin_controls.h"

using namespace standin_test;
using nlohmann::json;

namespace {

// clang-format off
#define ZEPH_FUNCTIONS(X) \
    X(ZEPH_Init) \
    X(ZEPH_Done) \
    X(ZEPH_ISLoaded) \
    X(ZEPH_RegisterEventCallBack) \
    X(ZEPH_NumReadersAvail) \
    X(ZEPH_GetReaderInfo) \
    X(ZEPH_SetReadOptions) \
    X(ZEPH_GetVersion)
// clang-format on

// The bound library, shared by every test: the library's functions and its
// control exports.
struct Api : test_support::DremlinSim {
// Declares one pointer member per library function, typed from the header's own declaration
// through decltype, so the bound pointer always has exactly the signature the header gives; each
// starts as nullptr until bound.
#define MEMBER(name) decltype(&::name) name = nullptr;
    ZEPH_FUNCTIONS(MEMBER)
#undef MEMBER

    Api() : StandinControls("libdremlin.so")
    {
        // When the library did not open, no name is looked up and every function member stays
        // nullptr; SetUp's check of `eid.error` then stops each test before any call.
        if (!lib.isOpen()) return;
// Looks each function up by its exported name, the macro argument turned into a string, so the
// looked-up spelling is the C identifier itself.
#define BIND(name) bind(#name, name);
        ZEPH_FUNCTIONS(BIND)
#undef BIND
    }
};
// The shared table of the control exports is this stand-in's header's.
#define SAME_AS_HEADER(name, params) static_assert(std::is_same_v<decltype(&::name), decltype(Api::name)>);
// Expands one static_assert per control export: a control pointer in Api whose type differs from
// the header's declaration fails the build rather than a test.
BRELM_EIDSIM_CONTROLS(SAME_AS_HEADER)
#undef SAME_AS_HEADER

Api& api()
{
    // A function-local static: the library is opened and bound once, on first use, and every test
    // then shares it, which is why SetUp and TearDown reset its state.
    static Api a;
    return a;
}

// The directory holding the bundled card documents; sample files are named relative to it.
const std::string kSamples = BRELM_DREMLIN_SAMPLES;

// One callback call as recorded. `hasData` keeps a null data pointer apart from an empty document,
// and `thread` lets tests check that calls come from the library's own thread.
struct Event {
    uint32_t id;
    uint32_t reader;
    bool hasData;
    std::string data;
    std::thread::id thread;
};

// Collects what reaches onEid. Every write goes through `signal.update` and every read takes
// `signal.mutex()`, because the library thread appends while the test thread reads.
struct Recorder {
    Signal signal;
    std::vector<Event> items;
    // Zero means no event blocks, since onEid only compares ids when blockOn is non-zero.
    uint32_t blockOn = 0;  // an event id that blocks in the callback until `latch` opens
    Latch latch;
    bool blockedEntered = false;
    bool blockedFinished = false;
    std::function<void(uint32_t)> onEvent;

    bool waitCount(std::size_t n)
    {
        // Waits on the signal until at least n events are in; tests ASSERT the result, so a wait
        // that gives up fails the test.
        return signal.waitFor([&] { return items.size() >= n; });
    }
    std::vector<Event> snapshot()
    {
        // Copies the list under the lock, so callers can walk it while the library thread goes on
        // appending.
        std::lock_guard<std::mutex> lock(signal.mutex());
        return items;
    }
    std::vector<uint32_t> ids()
    {
        std::vector<uint32_t> out;
        for (const auto& e : snapshot()) out.push_back(e.id);
        return out;
    }
};

// The callback handed to ZEPH_Init; `user` is the Recorder given there. The blocking wait comes
// before the onEvent hook and before recording, so a blocked event is recorded only once the latch
// opens; the Done tests depend on that order.
int32_t ZEPH_STDCALL onEid(void* user, uint32_t id, uint32_t reader, const char* data, uint32_t len)
{
    auto* r = static_cast<Recorder*>(user);
    if (r->blockOn != 0 && id == r->blockOn) {
        r->signal.update([&] { r->blockedEntered = true; });
        r->latch.wait();
        r->signal.update([&] { r->blockedFinished = true; });
    }
    if (r->onEvent) r->onEvent(id);
    // The data is copied by `len`, not up to the first zero byte, so documents with embedded zero
    // bytes such as "a\0b" arrive whole.
    Event e{id, reader, data != nullptr, data ? std::string(data, len) : std::string(),
            std::this_thread::get_id()};
    r->signal.update([&] { r->items.push_back(std::move(e)); });
    return 0;
}

// Decodes standard base64 into raw bytes, with `bits` counting the undelivered bits, starting at
// -8. Example "QQ==": after the first 'Q' value is 16 and bits -2; after the second value is 1040
// and bits 4, so byte 1040>>4 = 65 is emitted. The first '=' ends decoding, and any character
// outside the alphabet, a line break included, gives "<invalid>".
std::string base64Decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int value = 0, bits = -8;
    for (char c : text) {
        if (c == '=') break;
        auto pos = alphabet.find(c);
        if (pos == std::string::npos) return "<invalid>";
        value = (value << 6) | static_cast<int>(pos);
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((value >> bits) & 0xff);
            bits -= 8;
        }
    }
    return out;
}

// The fixture shares the one loaded library through `eid`, while each test gets a fresh Recorder.
class DremlinTest : public ::testing::Test {
protected:
    Api& eid = api();
    Recorder rec;

    void SetUp() override
    {
        // A failed load or bind stops the test here, before any nullptr function member is called.
        ASSERT_TRUE(eid.error.empty()) << "cannot bind: " << eid.error;
        ::unsetenv("DREMLIN_SIM_COMMANDS");
        // Clears whatever the previous test left in the shared library. DREMLIN_SIM_COMMANDS is
        // unset before this, so no command file from another test carries over into the next
        // ZEPH_Init.
        eid.EIDSIM_Reset();
    }
    void TearDown() override
    {
        // Resets before the fixture's Recorder is destroyed, so the library is not left holding a
        // pointer to it.
        eid.EIDSIM_Reset();
        ::unsetenv("DREMLIN_SIM_COMMANDS");
    }
    // Connects as the program does and waits for the watcher's greeting.
    void connect()
    {
        // The greeting is checked as event 0, so every later index in a test counts from 1.
        ASSERT_EQ(eid.ZEPH_Init(onEid, &rec), 0);
        ASSERT_TRUE(rec.waitCount(1));
        ASSERT_EQ(rec.snapshot()[0].id, static_cast<uint32_t>(ZEPH_EVENT_WATCHER_CONNECTED));
    }
    int32_t insert(const std::string& document, uint32_t reader = 0)
    {
        // The document's length is passed explicitly and cast to the int32_t the control export
        // takes.
        return eid.EIDSIM_InsertCard(reader, document.data(), static_cast<int32_t>(document.size()));
    }
    // Reads the control export's call log through twoCallText, the same helper the
    // length-then-buffer text calls use.
    std::string callLog() { return twoCallText(eid.EIDSIM_CallLog); }
};

TEST_F(DremlinTest, ExportsTheNamesTheProgramLooksUp)
{
    // The fixture bound all eight names; the program looks up "ZEPH_ISLoaded"
    // with that spelling, and helpers stay hidden.
    EXPECT_EQ(eid.lib.symbol("ZEPH_IsLoaded"), nullptr);
    // A C++ symbol from the library's internals must not be reachable by name either.
    EXPECT_EQ(eid.lib.symbol("_ZN7dremlin6Engine8instanceEv"), nullptr);
    EXPECT_EQ(eid.ZEPH_ISLoaded(), 1);
}

TEST_F(DremlinTest, VariantWithSevenOfTheEightFunctions)
{
    // A separately built library that lacks ZEPH_ISLoaded, so a host that looks names up must cope
    // with one missing while the others remain.
    plat::DynamicLibrary variant;
    ASSERT_TRUE(variant.open(std::string(BRELM_STANDIN_VARIANTS) + "/no-ZEPH_ISLoaded/libdremlin.so"))
        << variant.lastError();
    EXPECT_EQ(variant.symbol("ZEPH_ISLoaded"), nullptr);
    for (const char* name : {"ZEPH_Init", "ZEPH_Done", "ZEPH_RegisterEventCallBack", "ZEPH_GetVersion"})
        EXPECT_NE(variant.symbol(name), nullptr) << name;
}

TEST_F(DremlinTest, InitStartsWatchingAndDoneStopsIt)
{
    // Card inserts are refused before ZEPH_Init, and an Init without a callback is refused and
    // leaves the library uninitialised.
    EXPECT_EQ(insert("{}"), ZEPH_E_NOT_INITIALISED);
    EXPECT_EQ(eid.ZEPH_Init(nullptr, &rec), ZEPH_E_BAD_ARGUMENT);
    EXPECT_EQ(eid.EIDSIM_IsInitialised(), 0);
    connect();
    // The greeting comes from the library's thread, not from the thread that called ZEPH_Init.
    EXPECT_NE(rec.snapshot()[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(rec.snapshot()[0].hasData);
    EXPECT_EQ(eid.ZEPH_Done(), 0);
    // A second Done is answered as not initialised; afterwards neither inserts nor fired events
    // are delivered, so the greeting stays the only event.
    EXPECT_EQ(eid.ZEPH_Done(), ZEPH_E_NOT_INITIALISED);
    EXPECT_EQ(insert("{}"), ZEPH_E_NOT_INITIALISED);
    EXPECT_EQ(eid.EIDSIM_FireEvent(1, 0, nullptr, 0), ZEPH_E_NOT_INITIALISED);
    EXPECT_EQ(rec.snapshot().size(), 1u);
}

TEST_F(DremlinTest, ACardIsInsertedReadAndRemoved)
{
    // Reader 0 exists from the reset, so the added reader gets index 1.
    ASSERT_EQ(eid.EIDSIM_AddReader("Second reader", "Maker", 0), 1);
    connect();
    const std::string doc = R"({"id":[{"label":"gender","value":"V","hex":false,"raw":false}]})";
    ASSERT_EQ(insert(doc, 1), 0);
    ASSERT_EQ(insert(doc, 1), 0);  // a card still in the reader is removed first
    ASSERT_EQ(eid.EIDSIM_RemoveCard(1), 0);
    EXPECT_EQ(eid.EIDSIM_RemoveCard(1), ZEPH_E_NO_CARD);
    EXPECT_EQ(eid.EIDSIM_RemoveCard(0), ZEPH_E_NO_CARD);
    EXPECT_EQ(insert(doc, 2), ZEPH_E_NO_SUCH_READER);
    // 13 events: the greeting, the five of an insert (1, 3, 20, 5, 4), a removal 2 made by the
    // second insert, its five, and the removal 2 from RemoveCard. The three failing calls add
    // nothing.
    ASSERT_TRUE(rec.waitCount(13));

    EXPECT_EQ(rec.ids(), (std::vector<uint32_t>{100, 1, 3, 20, 5, 4, 2, 1, 3, 20, 5, 4, 2}));
    const auto got = rec.snapshot();
    // Starts at 1 because the greeting is not tied to a card reader.
    for (std::size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].reader, 1u) << i;
        EXPECT_EQ(got[i].thread, got[0].thread) << i << ": one library thread";
        if (got[i].id == ZEPH_EVENT_DATA_READ) {
            EXPECT_EQ(got[i].data, doc) << "the document, exactly its bytes";
        } else {
            EXPECT_FALSE(got[i].hasData) << i;
        }
    }
}

TEST_F(DremlinTest, AnyEventCanBeFiredWithOrWithoutData)
{
    connect();
    const std::string bytes("a\0b", 3);
    ASSERT_EQ(eid.EIDSIM_FireEvent(ZEPH_EVENT_DATA_READ, 4, nullptr, 0), 0);  // event 5 without data
    ASSERT_EQ(eid.EIDSIM_FireEvent(77, 2, bytes.data(), 3), 0);
    ASSERT_EQ(eid.EIDSIM_FireEvent(ZEPH_EVENT_WATCHER_DISCONNECTED, 0, nullptr, 0), 0);
    // A non-zero length with null data is refused and not delivered, which is why only four events
    // are awaited.
    EXPECT_EQ(eid.EIDSIM_FireEvent(1, 0, nullptr, 5), ZEPH_E_BAD_ARGUMENT);
    ASSERT_TRUE(rec.waitCount(4));
    const auto got = rec.snapshot();
    EXPECT_EQ(got[1].id, 5u);
    EXPECT_FALSE(got[1].hasData);
    EXPECT_EQ(got[1].reader, 4u);
    EXPECT_EQ(got[2].data, bytes);
    EXPECT_EQ(got[3].id, 102u);
}

// The bundled card documents: made-up people with the labels, date forms,
// gender letters and photo encoding the program reads.
TEST_F(DremlinTest, SampleCardsCarryWhatTheProgramReads)
{
    struct Sample {
        const char* file;
        const char* birth;  // nullptr: the document lacks the birth date
        const char* gender;
        const char* type;
    };
    const Sample samples[] = {
        {"male-nl.json", "15 MAAR 1980", "M", "1"},   {"female-fr.json", "21 JUIL 2001", "F", "1"},
        {"female-de.json", "03 DEZ 1975", "W", "11"}, {"female-numeric-date.json", "09.11.1989", "V", "1"},
        {"child.json", "01 JAN 2016", "V", "6"},      {"no-birthdate.json", nullptr, "M", "1"},
    };
    connect();
    // Counts the greeting. Each sample then adds six events: the five of a card (1, 3, 20, 5, 4)
    // and the removal 2.
    std::size_t expectedEvents = 1;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.file);
        const std::string path = kSamples + "/" + s.file;
        const std::string text = readWholeFile(path);
        const json doc = json::parse(text);
        std::map<std::string, json> id;
        for (const auto& e : doc.at("id")) {
            ASSERT_TRUE(e.at("label").is_string() && e.at("value").is_string());
            ASSERT_TRUE(e.at("hex").is_boolean() && e.at("raw").is_boolean());
            id[e.at("label").get<std::string>()] = e;
        }
        for (const char* label : {"firstnames", "surname", "nationality", "national_number", "card_number",
                                  "validity_begin_date", "validity_end_date", "issuing_municipality"})
            EXPECT_TRUE(id.count(label)) << label;
        // A document without a birth date is compared as an empty string on both sides.
        EXPECT_EQ(id.count("date_of_birth") ? id["date_of_birth"]["value"].get<std::string>() : "",
                  s.birth ? s.birth : "");
        EXPECT_EQ(id["gender"]["value"], s.gender);
        EXPECT_EQ(id["document_type"]["value"], s.type);
        EXPECT_FALSE(doc.at("address").empty());

        const json& photo = doc.at("photo").at(0);
        EXPECT_EQ(photo.at("label"), "PHOTO_FILE");
        EXPECT_TRUE(photo.at("raw").get<bool>());
        std::string b64 = photo.at("value");
        // Line breaks inside the photo text are removed first, since base64Decode treats them as
        // invalid.
        std::erase(b64, '\r');
        std::erase(b64, '\n');
        const std::string jpeg = base64Decode(b64);
        ASSERT_GE(jpeg.size(), 11u);
        // The bytes must start with the JPEG start-of-image marker and end with its end-of-image
        // marker.
        EXPECT_EQ(jpeg.substr(0, 3), "\xff\xd8\xff");
        EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");

        // Through the command route the document arrives as the file holds it.
        ASSERT_EQ(eid.EIDSIM_RunCommand(("card " + path).c_str()), 0);
        ASSERT_EQ(eid.EIDSIM_RunCommand("remove"), 0);
        expectedEvents += 6;
        ASSERT_TRUE(rec.waitCount(expectedEvents));
        // The data event is the fourth of this sample's six. For the first sample expectedEvents
        // is 7, the six events sit at indices 1 to 6, and the data is at 7 - 3 = 4.
        EXPECT_EQ(rec.snapshot()[expectedEvents - 3].data, text);
    }
    // The male Dutch sample breaks its photo into CR LF lines, as cards may.
    EXPECT_NE(readWholeFile(kSamples + "/male-nl.json").find("\\r\\n"), std::string::npos);
    // The non-JSON sample must fail to parse; parse with exceptions off marks it discarded instead
    // of throwing.
    EXPECT_TRUE(json::parse(readWholeFile(kSamples + "/not-json.txt"), nullptr, false).is_discarded());
}

TEST_F(DremlinTest, ReadOptionsLeaveOutTheArraysSwitchedOff)
{
    connect();
    const std::string doc = readWholeFile(kSamples + "/female-fr.json");
    const std::string broken = "{\"id\": [";

    // With some read options off, the data event carries a filtered document: id and photo stay,
    // while address and carddata are left out, as checked below.
    ASSERT_EQ(eid.ZEPH_SetReadOptions(1, 0, 1, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(insert(doc), 0);
    ASSERT_EQ(insert(broken), 0);
    ASSERT_EQ(eid.ZEPH_SetReadOptions(1, 1, 1, 1, 1, 1, 1, 1), 0);
    ASSERT_EQ(insert(doc), 0);
    // The greeting, then five events for the first insert, then six for each later insert, because
    // each also removes the card still in the reader.
    ASSERT_TRUE(rec.waitCount(1 + 5 + 6 + 6));
    const auto got = rec.snapshot();
    std::vector<std::string> documents;
    for (const auto& e : got)
        if (e.id == ZEPH_EVENT_DATA_READ) documents.push_back(e.data);
    ASSERT_EQ(documents.size(), 3u);

    const json filtered = json::parse(documents[0]);
    EXPECT_TRUE(filtered.contains("id"));
    EXPECT_TRUE(filtered.contains("photo"));
    EXPECT_FALSE(filtered.contains("address"));
    EXPECT_FALSE(filtered.contains("carddata"));
    EXPECT_EQ(filtered["id"], json::parse(doc)["id"]) << "UTF-8 values survive";
    EXPECT_EQ(documents[1], broken) << "a document that is not JSON is handed over as it is";
    EXPECT_EQ(documents[2], doc);
}

TEST_F(DremlinTest, ReaderInfoStaysWithinTheGivenSizes)
{
    const std::string longDescription(100, 'd');
    const std::string longMaker(40, 'm');
    // The reset leaves one reader, so this one is index 1 and two readers are counted.
    ASSERT_EQ(eid.EIDSIM_AddReader(longDescription.c_str(), longMaker.c_str(), 0x5a), 1);
    EXPECT_EQ(eid.ZEPH_NumReadersAvail(), 2);

    uint32_t flags = 0;
    // Four spare bytes past each given size, filled with '#', show whether anything was written
    // beyond it.
    char description[65 + 4];
    char maker[32 + 4];
    std::memset(description, '#', sizeof description);
    std::memset(maker, '#', sizeof maker);
    TBrelmEIDVersion hw{9, 9}, fw{9, 9};
    ASSERT_EQ(eid.ZEPH_GetReaderInfo(1, &flags, description, 65, maker, 32, &hw, &fw), 0);
    EXPECT_EQ(flags, 0x5au);
    // A 100-character description in 65 bytes yields 64 characters plus a terminator; the maker
    // likewise yields 31 plus a terminator in 32.
    EXPECT_EQ(std::string(description), std::string(64, 'd'));
    EXPECT_EQ(description[65], '#');
    EXPECT_EQ(std::string(maker), std::string(31, 'm'));
    EXPECT_EQ(maker[32], '#');
    EXPECT_EQ(hw.major, 1);
    EXPECT_EQ(fw.minor, 0);

    // Null pointers for the optional outputs are accepted on reader 0, the default reader named
    // below.
    ASSERT_EQ(eid.ZEPH_GetReaderInfo(0, nullptr, description, 65, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_STREQ(description, "Simulated eID Reader 0");
    EXPECT_EQ(eid.ZEPH_GetReaderInfo(2, &flags, description, 65, maker, 32, &hw, &fw), ZEPH_E_NO_SUCH_READER);
    EXPECT_EQ(eid.ZEPH_GetReaderInfo(-1, &flags, description, 65, maker, 32, &hw, &fw),
              ZEPH_E_NO_SUCH_READER);
    eid.EIDSIM_ClearReaders();
    EXPECT_EQ(eid.ZEPH_NumReadersAvail(), 0);
}

TEST_F(DremlinTest, VersionIsAtMostTheGivenLength)
{
    // `room` is the length passed in; `terminated` says whether the text plus its zero byte fit
    // inside it.
    struct Case {
        const char* version;
        int32_t room;
        std::string expected;
        bool terminated;
    };
    // "1.0.0-sim" has 9 characters and fits 10 with its terminator; the 13-character version is
    // cut to 10 with no terminator; a room of 3 yields "1.0"; a room of 0 yields nothing.
    const Case cases[] = {
        {"1.0.0-sim", 10, "1.0.0-sim", true},
        {"12.34.56.78-x", 10, "12.34.56.7", false},
        {"1.0.0-sim", 3, "1.0", false},
        {"1.0.0-sim", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + std::string(" in ") + std::to_string(c.room));
        eid.EIDSIM_SetVersion(c.version);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        // `length` goes in as the room and comes back as the number of text bytes written.
        int32_t length = c.room;
        ASSERT_EQ(eid.ZEPH_GetVersion(buffer, &length), 0);
        EXPECT_EQ(length, static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), c.expected);
        EXPECT_EQ(buffer[length], c.terminated ? '\0' : '#');
        // The byte just past the room stays untouched in every case, including room 0.
        EXPECT_EQ(buffer[c.room], '#') << "nothing written past the room";
    }
    int32_t length = 10;
    EXPECT_EQ(eid.ZEPH_GetVersion(nullptr, &length), ZEPH_E_BAD_ARGUMENT);
}

TEST_F(DremlinTest, InjectedFailures)
{
    // An unknown function name is refused; a known one then answers the given value until
    // ClearFailures.
    EXPECT_EQ(eid.EIDSIM_FailFunction("ZEPH_Nothing", 1), ZEPH_E_BAD_ARGUMENT);
    ASSERT_EQ(eid.EIDSIM_FailFunction("ZEPH_ISLoaded", 0), 0);
    EXPECT_EQ(eid.ZEPH_ISLoaded(), 0);
    ASSERT_EQ(eid.EIDSIM_FailFunction("ZEPH_Init", 5), 0);
    // The injected answer also stops Init from taking effect: the library stays uninitialised and
    // card inserts are refused.
    EXPECT_EQ(eid.ZEPH_Init(onEid, &rec), 5);
    EXPECT_EQ(eid.EIDSIM_IsInitialised(), 0);
    EXPECT_EQ(insert("{}"), ZEPH_E_NOT_INITIALISED);
    ASSERT_EQ(eid.EIDSIM_FailFunction("ZEPH_NumReadersAvail", -1), 0);
    EXPECT_EQ(eid.ZEPH_NumReadersAvail(), -1);
    ASSERT_EQ(eid.EIDSIM_FailFunction("ZEPH_Done", 6), 0);
    // Also clears the ZEPH_Done failure set just above, which never ran, so the connect below
    // works normally.
    eid.EIDSIM_ClearFailures();
    EXPECT_EQ(eid.ZEPH_ISLoaded(), 1);
    connect();
    ASSERT_EQ(eid.EIDSIM_FailFunction("ZEPH_Done", 6), 0);
    EXPECT_EQ(eid.ZEPH_Done(), 6);
    // TearDown's reset ends the connection that the failed Done left open.
    EXPECT_EQ(eid.EIDSIM_IsInitialised(), 1) << "a failed Done stops nothing";
}

TEST_F(DremlinTest, CallLogAndCallbackReplacement)
{
    Recorder other;
    char version[10];
    int32_t length = 10;
    // Return values are ignored here; the call log below shows each one.
    eid.ZEPH_Init(onEid, &rec);
    eid.ZEPH_Init(onEid, &other);  // initialised already: the callback is replaced
    eid.ZEPH_GetVersion(version, &length);
    eid.ZEPH_SetReadOptions(1, 1, 1, 0, 0, 0, 0, 0);
    eid.ZEPH_RegisterEventCallBack(onEid, &rec);
    eid.ZEPH_RegisterEventCallBack(onEid, &other);
    eid.ZEPH_NumReadersAvail();
    insert("{}");
    ASSERT_EQ(eid.EIDSIM_WaitIdle(20000), 0);
    eid.ZEPH_Done();
    // Pointers are logged as "cb" or "ptr", numbers as passed (10 is the length going in). The
    // insert and the other control calls do not appear.
    EXPECT_EQ(callLog(),
              "ZEPH_Init(cb,ptr)=0\n"
              "ZEPH_Init(cb,ptr)=0\n"
              "ZEPH_GetVersion(ptr,10)=0\n"
              "ZEPH_SetReadOptions(1,1,1,0,0,0,0,0)=0\n"
              "ZEPH_RegisterEventCallBack(cb,ptr)=0\n"
              "ZEPH_RegisterEventCallBack(cb,ptr)=0\n"
              "ZEPH_NumReadersAvail()=1\n"
              "ZEPH_Done()=0\n");
    // Event 100 may have reached either handler; the card went to the last one.
    auto ids = other.ids();
    // The greeting may have gone to either Recorder, so it is removed before the comparison; the
    // card's five events all reach `other`, the last one registered.
    std::erase(ids, 100u);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 20, 5, 4}));
    // The library still holds `&other` as its callback argument, so it is reset while `other`
    // still exists.
    eid.EIDSIM_Reset();  // before `other` goes
}

// The program disconnects (ZEPH_Done) while its handler is still busy with
// an event and more events are queued: ZEPH_Done waits for the running
// callback, which the test lets finish only after ZEPH_Done was called,
// drops the rest and returns.
TEST_F(DremlinTest, DoneWaitsForTheRunningCallbackAndDropsTheQueue)
{
    connect();
    eid.EIDSIM_SetStopTimeout(600000);  // far beyond the watchdog: Done must wait for the callback
    // The third event of a card, READING_STARTED (3), is the one that blocks.
    rec.blockOn = ZEPH_EVENT_READING_STARTED;
    ASSERT_EQ(insert(readWholeFile(kSamples + "/male-nl.json")), 0);
    ASSERT_TRUE(rec.signal.waitFor([&] { return rec.blockedEntered; }));

    auto done = runAsync([&] { return eid.ZEPH_Done(); });
    // The library no longer counting as initialised shows Done has begun, so the 50 ms check below
    // sees Done still waiting and not a Done that has not started.
    ASSERT_TRUE(pollUntil([&] { return eid.EIDSIM_IsInitialised() == 0; }));
    EXPECT_NE(done.wait_for(std::chrono::milliseconds(50)), std::future_status::ready)
        << "ZEPH_Done returned while a callback was still running";
    rec.latch.open();
    EXPECT_EQ(awaitOrDie(done, "ZEPH_Done"), 0);
    EXPECT_TRUE(rec.blockedFinished);
    // Event 3 appears because onEid records it after the latch opens; the three events queued
    // behind it never arrive.
    EXPECT_EQ(rec.ids(), (std::vector<uint32_t>{100, 1, 3})) << "progress, data and done are dropped";
}

TEST_F(DremlinTest, DoneReturnsAfterTheBoundWhenACallbackHangs)
{
    connect();
    // A 100 ms bound, so Done gives up waiting on the blocked callback.
    eid.EIDSIM_SetStopTimeout(100);
    rec.blockOn = 42;
    ASSERT_EQ(eid.EIDSIM_FireEvent(42, 0, nullptr, 0), 0);
    ASSERT_TRUE(rec.signal.waitFor([&] { return rec.blockedEntered; }));
    EXPECT_EQ(awaitOrDie(runAsync([&] { return eid.ZEPH_Done(); }), "ZEPH_Done"), 0);
    // Done returned while the callback was still blocked.
    EXPECT_FALSE(rec.blockedFinished);
    rec.latch.open();
    // Once let go, the callback finishes and records its event even though Done already returned.
    ASSERT_TRUE(rec.signal.waitFor([&] { return !rec.items.empty() && rec.items.back().id == 42; }));
}

TEST_F(DremlinTest, DoneFromInsideTheCallbackReturns)
{
    std::atomic<int32_t> answer{-1};
    rec.onEvent = [&](uint32_t id) {
        // The hook runs before recording, so event 1 is recorded only after Done has returned
        // inside the callback.
        if (id == ZEPH_EVENT_CARD_INSERTED) answer = eid.ZEPH_Done();
    };
    connect();
    ASSERT_EQ(insert("{}"), 0);
    ASSERT_TRUE(pollUntil([&] { return answer.load() != -1; }));
    EXPECT_EQ(answer.load(), 0);
    ASSERT_TRUE(rec.waitCount(2));
    EXPECT_EQ(eid.EIDSIM_IsInitialised(), 0);
    // Everything queued after the card-inserted event was dropped by the Done made inside the
    // callback.
    EXPECT_EQ(rec.ids(), (std::vector<uint32_t>{100, 1}));
}

// The program releases the library before every chip read and connects it
// again afterwards: commands written meanwhile wait for the next ZEPH_Init,
// and nothing is run twice.
TEST_F(DremlinTest, CommandFileWaitsWhileDisconnected)
{
    // TempDir is presumably removed when it goes out of scope; its path being empty means it could
    // not be made.
    const TempDir tmp("eidsim");
    const std::string dir = tmp.path();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/commands";
    const std::string male = kSamples + "/male-nl.json";
    appendFile(path, "readers 2\ncard " + male + "\nevent 102\n");
    ::setenv("DREMLIN_SIM_COMMANDS", path.c_str(), 1);
    ASSERT_EQ(eid.ZEPH_Init(onEid, &rec), 0);
    EXPECT_EQ(eid.ZEPH_NumReadersAvail(), 2) << "setup lines run before ZEPH_Init returns";
    // The greeting, the five events of the card, and the 102 from the event line.
    ASSERT_TRUE(rec.waitCount(7));
    EXPECT_EQ(rec.ids(), (std::vector<uint32_t>{100, 1, 3, 20, 5, 4, 102}));
    // Index 4 is the card's data event, and it carries the file's bytes unchanged.
    EXPECT_EQ(rec.snapshot()[4].data, readWholeFile(male));

    ASSERT_EQ(eid.ZEPH_Done(), 0);
    appendFile(path, "remove\ncard-json {\"id\":[]}\n");
    EXPECT_EQ(eid.EIDSIM_WaitIdle(20000), 0);
    // Lines appended while disconnected do not run: the count stays at 7.
    EXPECT_EQ(rec.snapshot().size(), 7u);

    ASSERT_EQ(eid.ZEPH_Init(onEid, &rec), 0);
    // A new greeting, the removal 2, and the five events of the card-json line.
    ASSERT_TRUE(rec.waitCount(7 + 1 + 1 + 5));
    EXPECT_EQ(rec.ids(), (std::vector<uint32_t>{100, 1, 3, 20, 5, 4, 102, 100, 2, 1, 3, 20, 5, 4}));
    // Index 12 is the data event of the card-json line: 7 earlier events, then 100, 2, 1, 3 and 20
    // at indices 7 to 11.
    EXPECT_EQ(rec.snapshot()[12].data, "{\"id\":[]}");

    const char* bad[] = {"card",       "card /no/such/file.json",
                         "card-json",  "remove x",
                         "remove 9",   "event",
                         "event x",    "event 5 /no/such/file",
                         "readers 99", "reader",
                         "sleep x",    "fail ZEPH_X 1",
                         "version",    "hello"};
    // Each malformed line or bad argument gives a non-zero answer.
    for (const char* line : bad) EXPECT_NE(eid.EIDSIM_RunCommand(line), 0) << line;
    // Run on another thread so that a hanging Done fails the test rather than blocking it.
    EXPECT_EQ(awaitOrDie(runAsync([&] { return eid.ZEPH_Done(); }), "ZEPH_Done"), 0);
}

}  // namespace
