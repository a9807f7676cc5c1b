// The manager and its read thread over a scripted connection and document
// reader: one result per accepted read, progress in order, the read thread
// surviving a failing read, no reader listing under a running read, stop
// waiting for the read under way, and many host threads at once (also run
// under ThreadSanitizer, see docs/architecture.md).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chip_reading/api/uDLLManager.h"
#include "chip_reading/session/uProgressHandler.h"
#include "mrz_client/uLintaraHandler.h"
#include "tests/support/console_capture.h"

using namespace sorvane;

namespace {

// Passport MRZ used both as read input and as text whose name part must never appear in captured
// console output.
const std::string kPassportMrz =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\nL898902C36UTO7408122F1204159ZE184226B<<<<<10";

// A gate the scripted reader waits at until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
    bool reached = false;

    // Called on the read thread: marks the gate reached, wakes a waiting test, then blocks for as
    // long as the gate is closed.
    void pass()
    {
        std::unique_lock<std::mutex> lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    // Clearing reached here makes waitReached wait for the next pass rather than an earlier one.
    void close()
    {
        std::lock_guard<std::mutex> lock(m);
        open = false;
        reached = false;
    }
    void waitReached()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return reached; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

// State shared between the test thread and the read thread; the counters and flags are atomic
// because both threads touch them without a lock.
struct Script {
    Gate gate;
    std::atomic<int> sessions{0};
    std::atomic<bool> raise{false};
    std::string raiseText = "chip gone";  // set before the read is queued
    std::atomic<int> lastDocType{-1};
};

class ScriptedSession : public TReaderSession {
public:
    ScriptedSession(Script& s, TMRTDDocType type) : script(s) { script.lastDocType = type; }
    // Opens a 0.5 top step, stops at the gate, may throw, then fills that half with a DG1 child
    // and closes top, so overall is reported as 0, 0, 0.5, 0.5, 1.
    void doRead(const std::string&) override
    {
        ++script.sessions;
        resetProgress();
        TProgressItem top("NFC Session Start");
        advanceProgress(top, 0.5);
        script.gate.pass();
        // Throwing after the first progress report makes the read fail partway, with progress
        // already sent to the host.
        if (script.raise) throw std::runtime_error(script.raiseText);
        {
            TProgressItem file("DG1");
            advanceProgress(file, 1.0);
            finishProgress(file);
        }
        advanceProgress(top, 0.5);
        finishProgress(top, std::string("done"));
    }
    // Leaving no session result makes the manager hand over the error document, as the first test
    // checks.
    const TScanSessionResult* LastResults() const override { return nullptr; }

private:
    Script& script;
};

class ScriptedConnection : public TReaderConnection {
public:
    explicit ScriptedConnection(std::atomic<int>& listings) : fListings(listings) {}
    // Every card command is answered with the ISO 7816 status word 90 00.
    TCardAnswer SendPduToCard(std::span<const uint8_t>, TWaitLimit) override
    {
        return std::vector<uint8_t>{0x90, 0x00};
    }
    // Each listing is counted, so tests can tell whether the manager asked for the reader list
    // again.
    void Init() override
    {
        ++fListings;
        fList = {"Reader A", "Reader B"};
        if (OnReaderListChange) OnReaderListChange(fList);
    }
    const std::vector<std::string>& ReaderList() const override { return fList; }
    void UseReaderNum(int32_t) override {}
    bool Connect() override { return true; }
    void Disconnect() override {}

private:
    std::atomic<int>& fListings;
    std::vector<std::string> fList;
};

// Receives callbacks on the read thread while the test thread reads the vectors, so every write
// happens under m.
struct Host {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> results;
    std::vector<double> overall;
    std::vector<std::string> titles;
    std::thread::id callbackThread;
    std::function<void()> inResult;
    // Each callback throws once it has taken what it was given.
    std::atomic<bool> callbacksThrow{false};

    // The inResult hook runs before the lock so it can call back into the manager; text is copied
    // by its length, not up to a terminator.
    static void onResult(const char* text, int32_t length, void* user)
    {
        auto* h = static_cast<Host*>(user);
        if (h->inResult) h->inResult();
        {
            std::lock_guard<std::mutex> lock(h->m);
            h->results.emplace_back(text, static_cast<std::size_t>(length));
            h->callbackThread = std::this_thread::get_id();
            h->cv.notify_all();
        }
        // Throws only after the result is stored and waiters are woken, so waitResults still sees
        // it.
        if (h->callbacksThrow) throw std::runtime_error("host fails on " + kPassportMrz);
    }
    static void onProgress(double overall, double, const char* msg, int32_t length, void* user)
    {
        auto* h = static_cast<Host*>(user);
        {
            std::lock_guard<std::mutex> lock(h->m);
            h->overall.push_back(overall);
            h->titles.emplace_back(msg, static_cast<std::size_t>(length));
        }
        if (h->callbacksThrow) throw std::runtime_error("host fails on " + kPassportMrz);
    }
    // Blocks until at least n results have arrived and returns the count seen then, which can be
    // larger than n.
    std::size_t waitResults(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return results.size() >= n; });
        return results.size();
    }
};

// The MRZ client of the test program: one for its whole run, as the library
// keeps one for its whole load.
lintara::TLintaraHandler& mrzClient()
{
    // Allocated once and never deleted, so it outlives the manager of every Rig that refers to it.
    static auto* client = new lintara::TLintaraHandler;
    return *client;
}

// Members are destroyed in reverse order, so the manager goes before the script, listing counter
// and host that it refers to.
struct Rig {
    Script script;
    std::atomic<int> listings{0};
    Host host;
    std::unique_ptr<TDLLManager> manager;

    Rig()
    {
        // The factory builds a scripted session for each read and records the document type, so
        // tests can see which one was chosen.
        manager = std::make_unique<TDLLManager>(
            mrzClient(),
            [this](TMRTDDocType type, TCardTransport&, TScanSessionConfig&, const TMrzParser&) {
                return std::make_unique<ScriptedSession>(script, type);
            },
            std::make_unique<ScriptedConnection>(listings));
        manager->setResultCallback(&Host::onResult, &host);
        manager->setProgressCallback(&Host::onProgress, &host);
    }
};

// Queues as soon as the previous read has handed its result over.
TQueueResult queueWhenIdle(TDLLManager& manager, const std::string& mrz, const std::string& reader)
{
    // Busy means a read still owns the reader; yielding and retrying returns the first answer that
    // is not Busy.
    TQueueResult r;
    while ((r = manager.doRead(mrz, reader)) == TQueueResult::Busy) std::this_thread::yield();
    return r;
}

// The document handed over when a read fails or leaves no session result.
const std::string kErrorDocument = "{\n  \"iserror\": true\n}";

}  // namespace

TEST(ReadThread, OneResultAndProgressInOrder)
{
    Rig rig;
    ASSERT_FALSE(rig.manager->mrzClient().Version().empty());
    ASSERT_EQ(TQueueResult::Queued, rig.manager->doRead(kPassportMrz, "Reader B"));
    ASSERT_EQ(1u, rig.host.waitResults(1));
    rig.manager->stop();
    EXPECT_EQ(1u, rig.host.results.size());
    // The result was handed over on the read thread, not the caller's, and a passport MRZ selected
    // the ICAO document type.
    EXPECT_NE(std::this_thread::get_id(), rig.host.callbackThread);
    EXPECT_EQ(docICAO, rig.script.lastDocType.load());
    // The scripted reader leaves no session result: the error document.
    EXPECT_EQ(kErrorDocument, rig.host.results[0]);
    ASSERT_FALSE(rig.host.overall.empty());
    // Overall progress never goes back and ends at exactly 1.0 under the finish title.
    for (std::size_t i = 1; i < rig.host.overall.size(); ++i)
        EXPECT_LE(rig.host.overall[i - 1], rig.host.overall[i]) << i;
    EXPECT_DOUBLE_EQ(1.0, rig.host.overall.back());
    EXPECT_EQ("done", rig.host.titles.back());
}

TEST(ReadThread, NoSessionGivesAnEmptyDocument)
{
    Rig rig;
    struct Case {
        const char* what;
        std::string mrz;
    };
    const Case cases[] = {{"not an MRZ", "HELLO"}, {"bad characters", "P<UTO$$$"}};
    std::size_t n = 0;
    for (const Case& c : cases) {
        // MRZs that do not parse still answer once with an empty document and never start a
        // session.
        ASSERT_EQ(TQueueResult::Queued, queueWhenIdle(*rig.manager, c.mrz, "Reader A")) << c.what;
        rig.host.waitResults(++n);
        EXPECT_EQ("{}", rig.host.results.back()) << c.what;
    }
    EXPECT_EQ(0, rig.script.sessions.load());
    // Reader names must match whole and in the same case: another case or a prefix is no such
    // reader.
    EXPECT_EQ(TQueueResult::NoSuchReader, rig.manager->doRead(kPassportMrz, "reader a"));
    EXPECT_EQ(TQueueResult::NoSuchReader, rig.manager->doRead(kPassportMrz, "Reader"));
}

TEST(ReadThread, AFailingReadStillAnswersOnceAndTheThreadLivesOn)
{
    Rig rig;
    rig.script.raise = true;
    // The exception leaves doRead on the read thread; the host still gets one error document and
    // the thread takes the next read.
    ASSERT_EQ(TQueueResult::Queued, rig.manager->doRead(kPassportMrz, "Reader A"));
    rig.host.waitResults(1);
    EXPECT_EQ(kErrorDocument, rig.host.results[0]);
    rig.script.raise = false;
    // The next read is accepted as soon as the first result was handed over.
    EXPECT_EQ(TQueueResult::Queued, queueWhenIdle(*rig.manager, kPassportMrz, "Reader A"));
    rig.host.waitResults(2);
    EXPECT_EQ(2, rig.script.sessions.load());
}

TEST(ReadThread, AFailingReadIsSaidInTheConsoleWithoutTheTextItQuoted)
{
    Rig rig;
    rig.script.raise = true;
    rig.script.raiseText = "Invalid Part: " + kPassportMrz;
    // Console output is switched on through this variable before stdout is captured.
    setenv("BRELM_CONSOLE", "1", 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(TQueueResult::Queued, rig.manager->doRead(kPassportMrz, "Reader A"));
    rig.host.waitResults(1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kErrorDocument, rig.host.results[0]);
    // The failure is named by exception type alone, so the MRZ quoted in its text stays out of the
    // console.
    EXPECT_NE(std::string::npos, said.find("read thread failed: std::runtime_error\n")) << said;
    EXPECT_EQ(std::string::npos, said.find("ERIKSSON")) << said;
}

// Host callbacks that throw: each is said by where and type, never the text,
// and the read thread goes on to the next read.
TEST(ReadThread, HostCallbacksThatThrowAreSaidByTypeAndTheThreadLivesOn)
{
    Rig rig;
    rig.host.callbacksThrow = true;
    // Stop is called inside the capture, so the read thread has finished both reads before the
    // captured text is taken.
    const std::string said = test_support::consoleOf([&] {
        ASSERT_EQ(TQueueResult::Queued, rig.manager->doRead(kPassportMrz, "Reader A"));
        rig.host.waitResults(1);
        ASSERT_EQ(TQueueResult::Queued, queueWhenIdle(*rig.manager, kPassportMrz, "Reader A"));
        rig.host.waitResults(2);
        rig.manager->stop();
    });
    EXPECT_EQ(2, rig.script.sessions.load());
    EXPECT_NE(std::string::npos, said.find("host progress callback failed: std::runtime_error\n")) << said;
    EXPECT_NE(std::string::npos, said.find("host result callback failed: std::runtime_error\n")) << said;
    EXPECT_EQ(std::string::npos, said.find("ERIKSSON")) << said;
}

TEST(ReadThread, ARunningReadOwnsTheReaderUntilItsResultWasHandedOver)
{
    Rig rig;
    rig.script.gate.close();
    ASSERT_EQ(TQueueResult::Queued, rig.manager->doRead(kPassportMrz, "Reader A"));
    rig.script.gate.waitReached();
    // The listing count taken here must not change while the read runs: names and the device count
    // come from the list already held.
    const int listings = rig.listings.load();
    EXPECT_EQ(TQueueResult::Busy, rig.manager->doRead(kPassportMrz, "Reader A"));
    EXPECT_EQ(TQueueResult::NoSuchReader, rig.manager->doRead(kPassportMrz, "Reader C"));  // 4 before 8
    EXPECT_EQ(2, rig.manager->numDevices());
    EXPECT_EQ(listings, rig.listings.load());  // the last list answered
    EXPECT_TRUE(rig.manager->ReadInProgress());

    // From inside the result callback the read still counts as running.
    TQueueResult inCallback = TQueueResult::Queued;
    // A doRead from inside the result callback still gets Busy, so the reader stays owned until
    // the result is handed over.
    rig.host.inResult = [&] { inCallback = rig.manager->doRead(kPassportMrz, "Reader A"); };
    rig.script.gate.release();
    rig.host.waitResults(1);
    rig.manager->stop();
    EXPECT_EQ(TQueueResult::Busy, inCallback);
    EXPECT_EQ(1u, rig.host.results.size());
}

TEST(ReadThread, StopWaitsForTheReadUnderWay)
{
    Rig rig;
    rig.script.gate.close();
    ASSERT_EQ(TQueueResult::Queued, rig.manager->doRead(kPassportMrz, "Reader A"));
    rig.script.gate.waitReached();
    std::atomic<bool> stopped{false};
    // Stop runs on its own thread so the test can see it still blocked while the read waits at the
    // gate.
    std::thread stopper([&] {
        rig.manager->stop();
        stopped = true;
    });
    // Stop cannot end before the read, which waits at the gate.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load());
    rig.script.gate.release();
    stopper.join();
    EXPECT_EQ(1u, rig.host.results.size());
    // Once stopped, the manager answers a new read as Busy.
    EXPECT_EQ(TQueueResult::Busy, rig.manager->doRead(kPassportMrz, "Reader A"));
}

TEST(ReadThread, ManyHostThreadsAtOnce)
{
    Rig rig;
    std::atomic<int> accepted{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> hosts;
    // Four host threads run 40 steps each; (i + t) % 4 gives every thread each of the four calls
    // ten times, so reads, listings, config writes and callback swaps overlap.
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 40; ++i) {
                switch ((i + t) % 4) {
                    case 0:
                        if (rig.manager->doRead(kPassportMrz, "Reader A") == TQueueResult::Queued) ++accepted;
                        break;
                    case 1:
                        rig.manager->numDevices();
                        break;
                    case 2:
                        rig.manager->Config().setBool(csPerformAA, i % 2 == 0);
                        rig.manager->Config().orInt(csReadICAODGs, 1u << (i % 16));
                        break;
                    default:
                        // When i % 3 is 0 the progress callback is removed; the other steps
                        // install onProgress again.
                        rig.manager->setProgressCallback(i % 3 ? &Host::onProgress : nullptr, &rig.host);
                        break;
                }
            }
        });
    }
    go = true;
    for (std::thread& h : hosts) h.join();
    ASSERT_GE(accepted.load(), 1);
    // Only queued reads were counted, so the test waits for exactly that many results before
    // stopping.
    rig.host.waitResults(static_cast<std::size_t>(accepted.load()));
    rig.manager->stop();
    // Every accepted read got exactly one result.
    EXPECT_EQ(static_cast<std::size_t>(accepted.load()), rig.host.results.size());
}

TEST(ReadThread, TheReaderListIsThereAsSoonAsTheManagerIs)
{
    Rig rig;
    std::string name;
    // The list is taken once when the manager is built: Init ran once, and index 1 is the second
    // reader.
    EXPECT_TRUE(rig.manager->deviceName(1, name));
    EXPECT_EQ("Reader B", name);
    EXPECT_EQ(1, rig.listings.load());
}

// An old manager still finishing its read while a new one reads: each host
// gets its own read's progress, whole and in order.
TEST(ReadThread, TwoManagersKeepTheirProgressApart)
{
    Rig old;
    old.script.gate.close();
    ASSERT_EQ(TQueueResult::Queued, old.manager->doRead(kPassportMrz, "Reader A"));
    old.script.gate.waitReached();  // its session's top item is open
    // A second manager with its own host reads to the end while the old read is parked at the
    // gate.
    Rig fresh;
    ASSERT_EQ(TQueueResult::Queued, fresh.manager->doRead(kPassportMrz, "Reader A"));
    fresh.host.waitResults(1);
    old.script.gate.release();
    old.host.waitResults(1);
    old.manager->stop();
    fresh.manager->stop();

    // Both hosts get the scripted session's full sequence, unmixed: top opened at 0, DG1 opened
    // and closed reaching 0.5, top's second step opened at 0.5, then done at 1.
    const std::vector<std::string> titles = {"NFC Session Start", "DG1", "DG1", "NFC Session Start", "done"};
    for (Host* host : {&old.host, &fresh.host}) {
        EXPECT_EQ(titles, host->titles);
        EXPECT_EQ((std::vector<double>{0, 0, 0.5, 0.5, 1}), host->overall);
    }
}
