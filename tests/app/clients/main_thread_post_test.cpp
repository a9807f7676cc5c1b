// The hand-over to the main thread: a posted function that throws is said on
// the console by where and type, and the functions after it still run.
#include "app/clients/main_thread_post.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "clients_test_util.h"
#include "tests/support/console_capture.h"

namespace {

TEST(MainThreadPost, AFunctionThatThrowsIsSaidByTypeAndTheNextOneRuns)
{
    velmora::TMainThreadPost post;
    std::vector<int> ran;
    const std::string said = test_support::consoleOf([&] {
        post.post([&] {
            ran.push_back(1);
            throw std::runtime_error("P<UTOERIKSSON<<ANNA");
        });
        post.post([&] { ran.push_back(2); });
        EXPECT_TRUE(clients_test::pumpUntil([&] { return ran.size() == 2; }));
    });
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(said, "main-thread delivery failed: std::runtime_error\n");
}

}  // namespace
