// Helpers for the stand-in tests: loading a stand-in by absolute path,
// waiting for events from its thread, a latch, a watchdog and temp files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/app_folders.h"
#include "platform/dynamic_library.h"
#include "tests/support/test_files.h"

namespace standin_test {

using test_support::binPath;
using test_support::readWholeFile;
using test_support::TempDir;
using test_support::twoCallText;
using test_support::writeFile;

// A condition that the library's thread makes true and a test waits for.
class Signal {
public:
    // Notifies under the lock: a waiter that sees the change may end the
    // test and destroy this object at once, even while a library thread
    // that the library has let go of is still the one updating it.
    template <class F>
    void update(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        f();
        cv_.notify_all();
    }
    template <class P>
    bool waitFor(P&& predicate, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, predicate);
    }
    std::mutex& mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

// Polls a condition that nothing signals (e.g. a state of the library).
template <class P>
bool pollUntil(P&& predicate, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Blocks whoever waits until a test opens it.
class Latch {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Runs `f` on a thread of its own and answers its future. A test that
// must prove "no deadlock" waits on it with a generous limit; when the
// limit passes, the program ends at once instead of hanging the test run.
inline std::shared_future<int32_t> runAsync(std::function<int32_t()> f)
{
    auto task = std::make_shared<std::packaged_task<int32_t()>>(std::move(f));
    std::shared_future<int32_t> result = task->get_future().share();
    std::thread([task] { (*task)(); }).detach();
    return result;
}

inline int32_t awaitOrDie(const std::shared_future<int32_t>& result, const char* what,
                          std::chrono::seconds limit = std::chrono::seconds(30))
{
    if (result.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: %s did not return within %lld s (deadlock)\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    return result.get();
}

inline void appendFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

}  // namespace standin_test
