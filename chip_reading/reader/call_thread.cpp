#include "chip_reading/reader/call_thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/export_guard.h"

namespace sorvane {

// What the caller and the thread share; the thread holds its own reference,
// so an abandoned thread never reaches freed memory.
struct TCallThread::TShared {
    std::mutex m;
    std::condition_variable cv;
    TCall call;  // the call waiting to run, or running
    bool pending = false;
    bool running = false;
    bool quit = false;  // the owner has gone: end once idle
    bool stopped = false;
    std::optional<TWait> abandonedAs;
    TCall farewell;
    bool ended = false;  // the farewell has run
    std::thread thread;
};

namespace {

// The thread's top frame: a call that throws is a fault of ours, said and
// not passed on (it would end the process).
void runGuarded(const TCallThread::TCall& call, const char* what)
{
    try {
        if (call) call();
    } catch (...) {
        plat::reportCaughtException(what);
    }
}

}  // namespace

TCallThread::TCallThread(TCall farewell, std::chrono::milliseconds farewellLimit)
    : fShared(std::make_shared<TShared>()), fFarewellLimit(farewellLimit)
{
    fShared->farewell = std::move(farewell);
    fShared->thread = std::thread([shared = fShared] {
        std::unique_lock<std::mutex> lock(shared->m);
        for (;;) {
            shared->cv.wait(lock, [&] { return shared->pending || shared->quit; });
            if (!shared->pending) break;
            shared->pending = false;
            shared->running = true;
            TCall call = std::move(shared->call);
            lock.unlock();
            runGuarded(call, "call thread");
            call = nullptr;  // what the call owns goes here, on this thread
            lock.lock();
            shared->running = false;
            shared->cv.notify_all();
            if (shared->abandonedAs) break;
        }
        TCall farewell = std::move(shared->farewell);
        lock.unlock();
        runGuarded(farewell, "call thread farewell");
        farewell = nullptr;
        lock.lock();
        shared->ended = true;
        shared->cv.notify_all();
    });
}

TCallThread::~TCallThread()
{
    std::unique_lock<std::mutex> lock(fShared->m);
    fShared->quit = true;
    const bool busy = fShared->running || fShared->pending;
    if (busy && !fShared->abandonedAs) fShared->abandonedAs = TWait::stopped;
    fShared->cv.notify_all();
    const bool ended = !busy && fShared->cv.wait_for(lock, fFarewellLimit, [this] { return fShared->ended; });
    std::thread thread = std::move(fShared->thread);
    lock.unlock();
    if (ended)
        thread.join();
    else
        thread.detach();
}

TCallThread::TWait TCallThread::run(TCall call, TLimit limit)
{
    std::unique_lock<std::mutex> lock(fShared->m);
    if (fShared->abandonedAs) return *fShared->abandonedAs;
    if (fShared->stopped) return TWait::stopped;
    fShared->call = std::move(call);
    fShared->pending = true;
    fShared->cv.notify_all();
    const auto finished = [&] { return (!fShared->pending && !fShared->running) || fShared->stopped; };
    bool inTime = true;
    if (limit)
        inTime = fShared->cv.wait_until(lock, *limit, finished);
    else
        fShared->cv.wait(lock, finished);
    if (inTime && !fShared->pending && !fShared->running) return TWait::done;
    fShared->abandonedAs = fShared->stopped ? TWait::stopped : TWait::timedOut;
    // A call given up on before the thread took it up never runs.
    if (fShared->pending) {
        fShared->pending = false;
        fShared->call = nullptr;
    }
    return *fShared->abandonedAs;
}

void TCallThread::stop()
{
    std::lock_guard<std::mutex> lock(fShared->m);
    fShared->stopped = true;
    fShared->cv.notify_all();
}

bool TCallThread::abandoned() const
{
    std::lock_guard<std::mutex> lock(fShared->m);
    return fShared->abandonedAs.has_value();
}

}  // namespace sorvane
