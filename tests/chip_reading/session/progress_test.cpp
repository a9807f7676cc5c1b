// Nested progress items and what they report.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chip_reading/session/uProgressHandler.h"

using namespace sorvane;

namespace {

struct Report {
    std::string title;
    // overall is the whole chain's completed fraction and step the reporting item's own, both as
    // passed to the receiver.
    double overall, step;
};

// Resets the progress state and registers the receiver under its own address; the destructor
// removes it by that same address, so each test starts and ends clean.
struct Recorder {
    std::vector<Report> reports;
    Recorder()
    {
        resetProgress();
        installProgressReceiver(this, [this](const std::string& t, double o, double s) {
            reports.push_back({t, o, s});
        });
    }
    ~Recorder() { removeProgressReceiver(this); }
    const Report& last() const { return reports.back(); }
};

}  // namespace

TEST(Progress, TopItemSteps)
{
    Recorder rec;
    TProgressItem top("NFC Session Start");
    // A step reports at its start, before any of its fraction counts as done, so overall and step
    // both read 0.
    advanceProgress(top, 0.15);
    EXPECT_DOUBLE_EQ(0, rec.last().overall);
    EXPECT_DOUBLE_EQ(0, rec.last().step);
    // Opening the next titled step closes the open 0.15 step first, giving 0.15.
    setProgressStep(top, "Setup Access", 0.1);
    EXPECT_EQ("Setup Access", rec.last().title);
    EXPECT_DOUBLE_EQ(0.15, rec.last().overall);
    EXPECT_DOUBLE_EQ(0.15, rec.last().step);

    // A session that stops after a failed access control.
    setProgressStep(top, "Read Security Information", 0.1);
    // Finishing closes the open step, 0.15 + 0.1 + 0.1 = 0.35, and unlinks the item, so no item is
    // current afterwards.
    finishProgress(top, "done");
    EXPECT_EQ("done", rec.last().title);
    EXPECT_NEAR(0.35, rec.last().overall, 1e-12);
    EXPECT_EQ(nullptr, currentProgressItem());
}

TEST(Progress, StepsClipAtTheEnd)
{
    Recorder rec;
    TProgressItem top("t");
    top.done = 0.9;
    // A step is clipped to what is left: 1 - 0.9 = 0.1 instead of 0.45.
    advanceProgress(top, 0.45);
    EXPECT_NEAR(0.1, top.range, 1e-12);
    EXPECT_DOUBLE_EQ(0.9, rec.last().overall);
}

TEST(Progress, AChildFillsItsParentsStep)
{
    Recorder rec;
    TProgressItem top("top");
    top.done = 0.35;
    top.range = 0.5;
    {
        // Constructing an item links it to the current item through pNext and makes it the current
        // one.
        TProgressItem child("EF.SOD");
        EXPECT_EQ(&top, child.pNext);
        EXPECT_EQ(&child, currentProgressItem());
        advanceProgress(child, 0.4);
        advanceProgress(child, 0.2);
        // The first step closes when the second opens: 0.35 + 0.5 × 0.4 = 0.55.
        EXPECT_NEAR(0.35 + 0.5 * 0.4, rec.last().overall, 1e-12);
        EXPECT_NEAR(0.4, rec.last().step, 1e-12);
        // Finishing closes the open step only: 0.4 + 0.2 of the child is done.
        finishProgress(child);
        EXPECT_EQ(&top, currentProgressItem());
        EXPECT_NEAR(0.35 + 0.5 * 0.6, rec.last().overall, 1e-12);
    }
    // A grandchild scales by both steps.
    TProgressItem child("DG2");
    advanceProgress(child, 0.5);
    TProgressItem grandchild("part");
    advanceProgress(grandchild, 0.5);
    advanceProgress(grandchild, 0);
    // The grandchild's closed 0.5 covers half of the child's open 0.5 step: 0.35 + 0.5 × 0.5 × 0.5
    // = 0.475.
    EXPECT_NEAR(0.35 + 0.5 * 0.5 * 0.5, rec.last().overall, 1e-12);
}

TEST(Progress, FinishingAnItemThatIsNotCurrentLeavesNone)
{
    Recorder rec;
    TProgressItem top("top");
    TProgressItem child("child");
    // Finishing the top item while the child is current clears the whole chain rather than making
    // the child current.
    finishProgress(top);
    EXPECT_EQ(nullptr, currentProgressItem());
}

TEST(Progress, WithoutAReceiverItemsStillCount)
{
    resetProgress();
    TProgressItem top("top");
    advanceProgress(top, 0.3);
    advanceProgress(top, 0.3);
    // The second call closes the first step, so done is 0.3; its own 0.3 stays open.
    EXPECT_NEAR(0.3, top.done, 1e-12);
    // Removal by another owner is ignored.
    int calls = 0;
    int owner = 0, other = 0;
    installProgressReceiver(&owner, [&](const std::string&, double, double) { ++calls; });
    // The receiver stays installed because a removal only applies to the owner that installed it.
    removeProgressReceiver(&other);
    advanceProgress(top, -0.1);  // a negative step closes as it comes
    // The single call is the report for the -0.1 step, which reaches the receiver still installed
    // under owner.
    EXPECT_EQ(1, calls);
    EXPECT_NEAR(0.6, top.done, 1e-12);
    removeProgressReceiver(&owner);
    advanceProgress(top, 0);
    EXPECT_EQ(1, calls);
    // The next call closes the -0.1 step, giving 0.6 - 0.1 = 0.5, and is no longer reported.
    EXPECT_NEAR(0.5, top.done, 1e-12);
}

// Two sessions alive at once on two threads (an old manager finishing its
// read while a new one starts): each chain and each receiver stays with the
// thread that opened it.
TEST(Progress, TwoSessionsOnTwoThreadsStayApart)
{
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    // The stage counter orders the two threads: old top open, new top open, old child finished,
    // and then both finish.
    auto waitFor = [&](int s) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stage >= s; });
    };
    auto moveTo = [&](int s) {
        std::lock_guard<std::mutex> lock(m);
        stage = s;
        cv.notify_all();
    };

    std::vector<std::string> oldTitles, newTitles;
    const TProgressItem* oldTopAddress = nullptr;
    const TProgressItem* oldChildParent = nullptr;
    const TProgressItem* newParent = oldTopAddress;
    std::thread oldSession([&] {
        resetProgress();
        int owner = 0;
        installProgressReceiver(&owner,
                                [&](const std::string& t, double, double) { oldTitles.push_back(t); });
        TProgressItem top("old top");
        oldTopAddress = &top;
        advanceProgress(top, 0.5);
        moveTo(1);
        waitFor(2);  // the new session's top item is open now
        {
            TProgressItem file("old file");
            // Captured while the other thread's top item is alive, so a parent other than old top
            // would show a shared chain.
            oldChildParent = file.pNext;
            advanceProgress(file, 1);
            finishProgress(file);
        }
        moveTo(3);
        advanceProgress(top, 0.5);
        finishProgress(top, "old done");
        removeProgressReceiver(&owner);
    });
    std::thread newSession([&] {
        waitFor(1);
        resetProgress();
        int owner = 0;
        installProgressReceiver(&owner,
                                [&](const std::string& t, double, double) { newTitles.push_back(t); });
        TProgressItem top("new top");
        // Read while the old session's top item exists on the other thread; null means each thread
        // starts its own chain.
        newParent = top.pNext;
        advanceProgress(top, 1);
        moveTo(2);
        waitFor(3);
        finishProgress(top, "new done");
        removeProgressReceiver(&owner);
    });
    oldSession.join();
    newSession.join();

    EXPECT_EQ(nullptr, newParent);
    EXPECT_EQ(oldTopAddress, oldChildParent);
    // The old receiver sees the file's advance and finish both titled "old file", and none of the
    // new session's titles.
    EXPECT_EQ((std::vector<std::string>{"old top", "old file", "old file", "old top", "old done"}),
              oldTitles);
    EXPECT_EQ((std::vector<std::string>{"new top", "new done"}), newTitles);
}
