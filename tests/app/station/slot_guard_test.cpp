// The slot guard: a slot's exception stays in the slot, the console sink
// says where and what was caught (never a text that may quote a document),
// and the caller's own answer gets the exception.
#include "app/station/slot_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "mrz_client/library_loader.h"

namespace {

constexpr const char* kMrz = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";

struct SlotRun {
    bool ended = false;
    bool answered = false;
    std::string answerText;  // what() of the exception the answer got; "null" for none
    std::string console;
};

SlotRun run(const std::function<void()>& body, const std::function<void()>& answerFault = {})
{
    SlotRun r;
    setenv("BRELM_CONSOLE", "1", 1);
    testing::internal::CaptureStdout();
    r.ended = velmora::guardSlot("scanner event", body, [&](const std::exception* e) {
        r.answered = true;
        r.answerText = e ? e->what() : "null";
        if (answerFault) answerFault();
    });
    r.console = testing::internal::GetCapturedStdout();
    return r;
}

}  // namespace

TEST(SlotGuard, ASlotThatEndsWellIsNotAnswered)
{
    const SlotRun r = run([] {});
    EXPECT_TRUE(r.ended);
    EXPECT_FALSE(r.answered);
    EXPECT_EQ("", r.console);
}

TEST(SlotGuard, WhatWasCaughtGoesToTheSinkAndToTheWindowsAnswer)
{
    struct Case {
        const char* name;
        std::function<void()> body;
        std::string answerText;
        std::string console;
    };
    const Case cases[] = {
        {"an error quoting an MRZ", [] { throw std::runtime_error(kMrz); }, kMrz,
         "scanner event failed: std::runtime_error\n"},
        {"a loader error, whose text is plain",
         [] { throw lintara::ELibraryLoadError("libquorvix.so missing"); }, "libquorvix.so missing",
         "scanner event failed: lintara::ELibraryLoadError: libquorvix.so missing\n"},
        {"no std::exception", [] { throw 7; }, "null", "scanner event failed: int\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SlotRun r = run(c.body);
        EXPECT_FALSE(r.ended);
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(c.answerText, r.answerText);
        EXPECT_EQ(c.console, r.console);
    }
}

TEST(SlotGuard, AnAnswerThatFailsIsReportedAndGoesNoFurther)
{
    const SlotRun r = run([] { throw std::logic_error("first"); }, [] { throw std::out_of_range("second"); });
    EXPECT_FALSE(r.ended);
    EXPECT_EQ("scanner event failed: std::logic_error\nscanner event failed: std::out_of_range\n", r.console);
}
