// The call thread: a call that never returns costs the thread, never the
// caller's time past its limit, and never memory freed under the call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "chip_reading/reader/call_thread.h"

using namespace sorvane;
using namespace std::chrono_literals;

namespace {

using TClock = std::chrono::steady_clock;

// A call that blocks until the test lets it go, then writes into a buffer
// that only the call owns.
struct HeldCall {
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::shared_ptr<std::promise<void>> entered = std::make_shared<std::promise<void>>();

    TCallThread::TCall call()
    {
        auto buffer = std::make_shared<std::vector<uint8_t>>(64, 0);
        return [released = released, entered = entered, buffer] {
            entered->set_value();
            released.wait();
            std::fill(buffer->begin(), buffer->end(), 0x5A);  // ASan: never freed under us
        };
    }
};

}  // namespace

TEST(CallThread, AReturningCallIsWaitedFor)
{
    TCallThread calls;
    int value = 0;
    EXPECT_EQ(TCallThread::TWait::done, calls.run([&] { value = 7; }, TClock::now() + 30s));
    EXPECT_EQ(7, value);
    EXPECT_EQ(TCallThread::TWait::done, calls.run([&] { value = 8; }, std::nullopt));
    EXPECT_EQ(8, value);
    EXPECT_FALSE(calls.abandoned());
}

TEST(CallThread, ACallPastItsLimitIsAbandonedWithTheThread)
{
    HeldCall held;
    auto farewell = std::make_shared<std::promise<void>>();
    std::future<void> farewellRan = farewell->get_future();
    {
        TCallThread calls([farewell] { farewell->set_value(); });
        EXPECT_EQ(TCallThread::TWait::timedOut, calls.run(held.call(), TClock::now() + 50ms));
        EXPECT_TRUE(calls.abandoned());
        // Nothing more runs on a thread whose call never came back.
        bool ran = false;
        EXPECT_EQ(TCallThread::TWait::timedOut, calls.run([&] { ran = true; }, std::nullopt));
        EXPECT_FALSE(ran);
        // The owner goes while the call still blocks: nothing waits for it.
    }
    EXPECT_EQ(std::future_status::timeout, farewellRan.wait_for(100ms));
    // The call returns at last: it finishes on what it owns, then the
    // farewell runs and the thread ends.
    held.release->set_value();
    EXPECT_EQ(std::future_status::ready, farewellRan.wait_for(30s));
}

TEST(CallThread, StopEndsAWaitWithoutALimitFromAnotherThread)
{
    HeldCall held;
    TCallThread calls;
    std::future<TCallThread::TWait> waiting =
        std::async(std::launch::async, [&] { return calls.run(held.call(), std::nullopt); });
    held.entered->get_future().wait();
    EXPECT_EQ(std::future_status::timeout, waiting.wait_for(50ms));
    calls.stop();
    ASSERT_EQ(std::future_status::ready, waiting.wait_for(30s));
    EXPECT_EQ(TCallThread::TWait::stopped, waiting.get());
    // Stopped before a call starts: it never starts.
    bool ran = false;
    EXPECT_EQ(TCallThread::TWait::stopped, calls.run([&] { ran = true; }, std::nullopt));
    EXPECT_FALSE(ran);
    held.release->set_value();
}

TEST(CallThread, AnIdleThreadSaysFarewellAndIsJoined)
{
    std::atomic<bool> closed{false};
    {
        TCallThread calls([&] { closed = true; });
        EXPECT_EQ(TCallThread::TWait::done, calls.run([] {}, std::nullopt));
    }
    EXPECT_TRUE(closed);
}

TEST(CallThread, AFarewellThatHangsHoldsTheOwnerOnlyItsLimit)
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> farewellEnded = ended->get_future();
    const auto start = TClock::now();
    {
        TCallThread calls(
            [released, ended] {
                released.wait();
                ended->set_value();
            },
            100ms);
    }
    EXPECT_LT(TClock::now() - start, 20s);
    EXPECT_EQ(std::future_status::timeout, farewellEnded.wait_for(50ms));
    release->set_value();
    EXPECT_EQ(std::future_status::ready, farewellEnded.wait_for(30s));
}
