// Nested progress items and what they report.
#include <gtest/gtest.h>

#include "chip_reading/api/uProgressHandler.h"

using namespace sorvane;

namespace {

struct Report {
    std::string title;
    double overall, step;
};

// Resets the shared progress state, then registers itself under its own address, so the destructor
// removes only this registration; every report is appended in order.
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
    // Opening a 0.15 step reports the progress made before it, so overall and step are both still
    // 0.
    advanceProgress(top, 0.15);
    EXPECT_DOUBLE_EQ(0, rec.last().overall);
    EXPECT_DOUBLE_EQ(0, rec.last().step);
    // Setting a step closes the open one, bringing done to 0.15, and reports under the new title.
    setProgressStep(top, "Setup Access", 0.1);
    EXPECT_EQ("Setup Access", rec.last().title);
    EXPECT_DOUBLE_EQ(0.15, rec.last().overall);
    EXPECT_DOUBLE_EQ(0.15, rec.last().step);

    // A session that stops after a failed access control.
    setProgressStep(top, "Read Security Information", 0.1);
    // Finishing closes the second 0.1 step too: 0.15 + 0.1 + 0.1 gives 0.35, reported under the
    // finish title.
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
    // Only 0.1 is left after 0.9, so the 0.45 step is cut to 0.1; the open step does not count in
    // overall yet.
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
        TProgressItem child("EF.SOD");
        EXPECT_EQ(&top, child.pNext);
        EXPECT_EQ(&child, currentProgressItem());
        // The second advance closes the first, so the child is 0.4 done and fills 0.4 of top's 0.5
        // step: overall is 0.55, while step reports the child's own 0.4.
        advanceProgress(child, 0.4);
        advanceProgress(child, 0.2);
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
    // Top's done stays 0.35 because its 0.5 step is still open; the grandchild's closed half fills
    // half of the child's open half: 0.35 + 0.5 × 0.5 × 0.5 = 0.475.
    EXPECT_NEAR(0.35 + 0.5 * 0.5 * 0.5, rec.last().overall, 1e-12);
}

TEST(Progress, FinishingAnItemThatIsNotCurrentLeavesNone)
{
    Recorder rec;
    TProgressItem top("top");
    TProgressItem child("child");
    // Top is finished while child is still current, and the current item ends up empty rather than
    // falling back to either item.
    finishProgress(top);
    EXPECT_EQ(nullptr, currentProgressItem());
}

TEST(Progress, WithoutAReceiverItemsStillCount)
{
    resetProgress();
    TProgressItem top("top");
    advanceProgress(top, 0.3);
    advanceProgress(top, 0.3);
    EXPECT_NEAR(0.3, top.done, 1e-12);
    // Removal by another owner is ignored.
    int calls = 0;
    int owner = 0, other = 0;
    installProgressReceiver(&owner, [&](const std::string&, double, double) { ++calls; });
    removeProgressReceiver(&other);
    advanceProgress(top, -0.1);  // a negative step closes as it comes
    EXPECT_EQ(1, calls);
    // The -0.1 step closed the open 0.3 step, giving 0.6, and reached the owner's receiver once;
    // the next advance closes the -0.1 step, back to 0.5, with no receiver left.
    EXPECT_NEAR(0.6, top.done, 1e-12);
    removeProgressReceiver(&owner);
    advanceProgress(top, 0);
    EXPECT_EQ(1, calls);
    EXPECT_NEAR(0.5, top.done, 1e-12);
}
