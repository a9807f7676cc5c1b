// The eID reader client against the Dremlin stand-in, loaded through the
// program's own loader from the program's folder. The stand-in's control
// exports (bound from the same file) insert cards and fire events on the
// stand-in's own thread.
#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clients/bounded_photo.h"
#include "app/clients/uScanEIDResultHandler.h"
#include "clients_test_util.h"
#include "eid_test_docs.h"
#include "platform/clock.h"
#include "tests/support/standin_controls.h"

using namespace velmora;

using namespace clients_test;
using eid_docs::Person;

namespace {

// The stand-in's control exports (tests/support/standin_controls.h).
struct Sim : test_support::DremlinSim {
    Sim() : StandinControls("libdremlin.so") {}
    std::vector<std::string> calls() { return callNames(twoCallText(EIDSIM_CallLog)); }
    int32_t insert(const std::string& doc)
    {
        return EIDSIM_InsertCard(0, doc.data(), static_cast<int32_t>(doc.size()));
    }
};

Sim& sim()
{
    static Sim s;
    return s;
}

struct Event {
    uint32_t id;
    uint32_t reader;
    std::string data;
    bool dataWasNull;
    bool onMain;
    int32_t elementsThen;
};

class EidReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim().error.empty()) << sim().error;
        sim().EIDSIM_Reset();
        velmora::SetDremlinLibraryFolder("");
        plat::setFixedNow(plat::encodeDate(2024, 6, 1));
    }
    void TearDown() override
    {
        reader.reset();
        sim().EIDSIM_Reset();
        velmora::SetDremlinLibraryFolder("");
        plat::setFixedNow(std::nullopt);
    }
    void make()
    {
        reader = std::make_unique<velmora::TBrelmEIDReader>();
        reader->SetOnEvent([this](velmora::TBrelmEIDReader* sender, uint32_t id, uint32_t readerID,
                                  const char* data, uint32_t len) {
            EXPECT_EQ(sender, reader.get());
            events.push_back({id, readerID, data ? std::string(data, len) : std::string(), data == nullptr,
                              onMainThread(), sender->ElementCount()});
        });
    }
    bool waitForEvent(uint32_t id)
    {
        return pumpUntil([&] {
            for (const Event& e : events)
                if (e.id == id) return true;
            return false;
        });
    }
    std::vector<uint32_t> ids() const
    {
        std::vector<uint32_t> v;
        for (const Event& e : events) v.push_back(e.id);
        return v;
    }

    std::unique_ptr<velmora::TBrelmEIDReader> reader;
    std::vector<Event> events;
};

TEST_F(EidReader, MissingLibraryOrFunctionMeansNoEidReadingAndNoError)
{
    TempDir empty("no-dremlin");
    const std::string folders[] = {empty.path(), BRELM_CLIENTS_VARIANTS "/no-ZEPH_RegisterEventCallBack"};
    for (const std::string& folder : folders) {
        velmora::SetDremlinLibraryFolder(folder);
        ASSERT_NO_THROW(make()) << folder;
        EXPECT_FALSE(reader->readerInterface().LibLoaded()) << folder;
        EXPECT_FALSE(reader->readerInterface().ZEPH_Init) << "no entry point is left bound";
        EXPECT_FALSE(reader->connect()) << folder;
        EXPECT_FALSE(reader->isConnected());
        EXPECT_EQ(reader->DLLVersion(), "?");
        EXPECT_EQ(reader->numReadersAvailable(), 0);
        EXPECT_EQ(reader->getReaderInfo(0).idx, -1);
        reader->SetReadOptions(true, true, true, true, true, true, true, true);
        reader->disconnect();
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(events.empty());
        reader.reset();
    }
    EXPECT_EQ(countOf(sim().calls(), "ZEPH_Init"), 0);
}

TEST_F(EidReader, ConnectedReaderAnswersThroughTheLibrary)
{
    sim().EIDSIM_ClearReaders();
    sim().EIDSIM_AddReader(
        "  Card reader "
        "with a description of more than sixty characters, cut here",
        "Maker", 7);
    sim().EIDSIM_AddReader("Second reader", "Maker", 0);
    sim().EIDSIM_SetVersion("2.5.10-build-77");
    make();
    EXPECT_TRUE(reader->readerInterface().LibLoaded());
    EXPECT_TRUE(reader->isConnected()) << "loaded and usable, even before it is started";
    ASSERT_TRUE(reader->connect());
    EXPECT_TRUE(reader->isConnected());
    EXPECT_EQ(sim().EIDSIM_IsInitialised(), 1);
    ASSERT_TRUE(waitForEvent(100));
    EXPECT_TRUE(events[0].onMain);

    EXPECT_EQ(reader->DLLVersion(), "2.5.10-bui") << "at most ten bytes";
    EXPECT_EQ(reader->numReadersAvailable(), 2);
    const TBrelmEIDReaderInfo first = reader->getReaderInfo(0);
    EXPECT_EQ(first.idx, 0);
    EXPECT_EQ(first.flags, 7u);
    // The first 60 characters, then trimmed.
    EXPECT_EQ(first.description, "Card reader with a description of more than sixty characte");
    EXPECT_EQ(first.manufacturerid, "");
    EXPECT_EQ(reader->getReaderInfo(1).description, "Second reader");
    EXPECT_EQ(reader->getReaderInfo(5).idx, -1);
    EXPECT_EQ(countOf(sim().calls(), "ZEPH_RegisterEventCallBack"), 0) << "bound, never called";
}

TEST_F(EidReader, ACardArrivesOnTheMainThreadAndBecomesAVerdictsValues)
{
    make();
    ASSERT_TRUE(reader->connect());
    ASSERT_TRUE(waitForEvent(100));
    events.clear();
    Person p;
    p.birth = "21 JUIL 2001";
    p.gender = "W";
    const std::string doc = eid_docs::card(p);
    ASSERT_EQ(sim().insert(doc), 0);
    ASSERT_TRUE(waitForEvent(4));
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 3, 20, 5, 4}));
    for (const Event& e : events) EXPECT_TRUE(e.onMain) << e.id;
    const Event& data = events[3];
    EXPECT_EQ(data.data, doc) << "the document as the library sent it";
    EXPECT_GT(data.elementsThen, 10) << "parsed before the handler hears of it";
    EXPECT_EQ(events[1].elementsThen, 0) << "reading started empties the list";

    velmora::TScanEIDResultHandler values(reader.get());
    values.process();
    EXPECT_EQ(values.findValue("age"), "22");
    EXPECT_EQ(values.findValue("gendercode", "sex"), "F");
    EXPECT_EQ(values.findValue("firstname"), "Anna Maria");
    EXPECT_EQ(velmora::decodeBoundedJpeg(reader->getPhotoData(), velmora::kEidPhotoBounds).size(),
              QSize(40, 50));

    // Taking the card out changes nothing held.
    const int32_t held = reader->ElementCount();
    ASSERT_EQ(sim().EIDSIM_RemoveCard(0), 0);
    ASSERT_TRUE(waitForEvent(2));
    EXPECT_EQ(reader->ElementCount(), held);

    // The next card replaces the first.
    events.clear();
    Person q;
    q.first = "Jan";
    q.birth = "09.11.1989";
    q.gender = "M";
    ASSERT_EQ(sim().insert(eid_docs::card(q)), 0);
    ASSERT_TRUE(waitForEvent(4));
    velmora::TScanEIDResultHandler next(reader.get());
    next.process();
    EXPECT_EQ(next.findValue("firstname"), "Jan");
    EXPECT_EQ(next.findValue("age"), "34");
    EXPECT_EQ(next.findValue("gendercode"), "M");
}

TEST_F(EidReader, ReadOptionsReachTheLibrary)
{
    make();
    ASSERT_TRUE(reader->connect());
    reader->SetReadOptions(true, true, false, true, false, false, false, false);
    ASSERT_EQ(sim().insert(eid_docs::card(Person{})), 0);
    ASSERT_TRUE(waitForEvent(4));
    EXPECT_EQ(reader->getElementByLabel("PHOTO_FILE"), nullptr);
    EXPECT_TRUE(reader->getPhotoData().isEmpty());
    EXPECT_NE(reader->getElementByLabel("surname"), nullptr);
}

TEST_F(EidReader, DataEventsReplaceTheEarlierCardOnlyWithData)
{
    make();
    ASSERT_TRUE(reader->connect());
    ASSERT_EQ(sim().insert(eid_docs::card(Person{})), 0);
    ASSERT_TRUE(waitForEvent(4));
    ASSERT_GT(reader->ElementCount(), 0);

    struct Case {
        const char* name;
        std::string data;
        bool keepsCard;         // an event without data is not parsed: the card read stays
        bool handedOn = true;   // the data reaches the event's handler
        std::string said = {};  // what the console says of it (holder data never)
    };
    Person noBirth;
    noBirth.first = "Zonder";
    noBirth.withBirth = false;
    Person other;
    other.first = "Zonder";
    // A card document padded past the bound (real ones are tens of
    // kilobytes): not parsed on the main thread, and not the card before;
    // the console names the bound and the size.
    const std::string oversized = eid_docs::card(other) + std::string(1024 * 1024, ' ');
    const Case cases[] = {
        {"not JSON", "definitely { not JSON", false},
        {"no data", "", true, false},
        {"no birth date", eid_docs::card(noBirth), false},
        {"over the bound", oversized, false, false,
         "eid data : " + std::to_string(oversized.size()) +
             " bytes, over the bound of 1048576 bytes a card's document may have; not read"},
    };
    ::setenv("BRELM_CONSOLE", "1", 1);
    for (const Case& c : cases) {
        ASSERT_EQ(sim().insert(eid_docs::card(Person{})), 0);  // a good card first
        ASSERT_TRUE(pumpUntil([&] { return sim().EIDSIM_WaitIdle(0) == 0 && reader->ElementCount() > 0; }));
        pumpFor(std::chrono::milliseconds(20));
        events.clear();
        ASSERT_EQ(sim().EIDSIM_FireEvent(5, 0, c.data.empty() ? nullptr : c.data.data(),
                                         static_cast<int32_t>(c.data.size())),
                  0);
        bool came = false;
        const std::string out = captureStdout([&] { came = waitForEvent(5); });
        ASSERT_TRUE(came) << c.name;
        if (!c.said.empty()) {
            EXPECT_NE(out.find(c.said), std::string::npos) << c.name << ":\n" << out;
        }
        EXPECT_EQ(out.find("Zonder"), std::string::npos) << c.name;
        EXPECT_EQ(events.back().dataWasNull, !c.handedOn) << c.name;
        velmora::TScanEIDResultHandler values(reader.get());
        ASSERT_NO_THROW(values.process()) << c.name;
        if (c.keepsCard) {
            EXPECT_NE(values.findValue("age"), "?") << c.name;
            EXPECT_EQ(values.findValue("firstname"), "Anna Maria") << c.name;
        } else {
            EXPECT_EQ(values.findValue("age"), "?") << c.name;
            EXPECT_NE(values.findValue("firstname"), "Anna Maria") << c.name;
        }
    }
    ::unsetenv("BRELM_CONSOLE");
}

TEST_F(EidReader, ConnectingAgainStopsTheLibraryFirstAndDisconnectReleasesIt)
{
    make();
    ASSERT_TRUE(reader->connect());
    ASSERT_TRUE(reader->connect());
    reader->disconnect();
    EXPECT_FALSE(reader->readerInterface().LibLoaded());
    EXPECT_EQ(reader->DLLVersion(), "?");
    EXPECT_EQ(sim().EIDSIM_IsInitialised(), 0);
    ASSERT_TRUE(reader->reconnect());
    std::vector<std::string> lifecycle;
    for (const std::string& name : sim().calls())
        if (name == "ZEPH_Init" || name == "ZEPH_Done") lifecycle.push_back(name);
    // connect twice: stopped before the reload; disconnect: stopped;
    // reconnect on a released library: nothing to stop, then started.
    EXPECT_EQ(lifecycle,
              (std::vector<std::string>{"ZEPH_Init", "ZEPH_Done", "ZEPH_Init", "ZEPH_Done", "ZEPH_Init"}));

    // A refused start keeps the library loaded, and no event comes.
    reader->disconnect();
    sim().EIDSIM_FailFunction("ZEPH_Init", 99);
    events.clear();
    EXPECT_FALSE(reader->connect());
    EXPECT_TRUE(reader->readerInterface().LibLoaded());
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(events.empty());
}

TEST_F(EidReader, DisconnectWhileACardIsBeingDeliveredReturns)
{
    make();
    // 1. From the handler of "card inserted", while the rest of the card is
    // still on its way: the library's thread never waits for this one.
    ASSERT_TRUE(reader->connect());
    ASSERT_TRUE(waitForEvent(100));
    events.clear();
    bool disconnected = false;
    reader->SetOnEvent([&](velmora::TBrelmEIDReader* sender, uint32_t id, uint32_t, const char*, uint32_t) {
        events.push_back({id, 0, {}, true, onMainThread(), 0});
        if (id == 1) {
            Watchdog dog("ZEPH_Done from the card-inserted handler");
            sender->disconnect();
            disconnected = true;
        }
    });
    ASSERT_EQ(sim().insert(eid_docs::card(Person{})), 0);
    ASSERT_TRUE(pumpUntil([&] { return disconnected; }));
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(ids(), (std::vector<uint32_t>{1})) << "what was on its way belongs to the ended connection";
    EXPECT_EQ(reader->ElementCount(), 0);
    EXPECT_EQ(sim().EIDSIM_IsInitialised(), 0);

    // 2. From the main thread while the library's thread is busy delivering
    // a long run of events and a card.
    events.clear();
    make();
    ASSERT_TRUE(reader->connect());
    for (int i = 0; i < 2000; ++i) sim().EIDSIM_FireEvent(20, 0, nullptr, 0);
    ASSERT_EQ(sim().insert(eid_docs::card(Person{})), 0);
    {
        Watchdog dog("ZEPH_Done while the stand-in delivers");
        reader->disconnect();
    }
    EXPECT_EQ(sim().EIDSIM_IsInitialised(), 0);
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(events.empty());

    // 3. The reader goes while its events are queued for the main thread.
    ASSERT_TRUE(reader->connect());
    for (int i = 0; i < 50; ++i) sim().EIDSIM_FireEvent(20, 0, nullptr, 0);
    ASSERT_EQ(sim().EIDSIM_WaitIdle(10000), 0);
    {
        Watchdog dog("destroying the eID reader");
        reader.reset();
    }
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(events.empty());
}

}  // namespace
