// Several threads parse different texts through the one library state: each
// thread's MRZ_GetResult pair reads back its own parse, never another's,
// while parameter changes (with their registry saves) run in between.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/lintara_lib.h"

namespace {

TEST(LintaraThreads, EachThreadReadsItsOwnResult)
{
    const LintaraLib& L = lintara();
    ASSERT_TRUE(L.ok()) << L.error;
    const int32_t rc = L.Init();
    ASSERT_TRUE(rc == 0 || rc == 2);

    // Texts whose error documents differ in length and content.
    const std::vector<std::string> texts = {"AAAAa", "BBBBBBBBBb<<", "", "CCCC\nCCC",
                                            std::string(50, 'D') + "d"};
    std::vector<std::string> expected;
    std::vector<int32_t> expectedStatus;
    for (const auto& t : texts) {
        int32_t status = 0;
        expected.push_back(L.parse(t, &status));
        expectedStatus.push_back(status);
    }

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 400; ++n) {
                int32_t status = -1;
                const std::string got = L.parse(texts[i], &status);
                if (status != expectedStatus[i] || got != expected[i]) ++mismatches;
                // A second copy of the same result, later, is still this thread's.
                if (n % 7 == 0 && L.result() != expected[i]) ++mismatches;
            }
        });
    }
    threads.emplace_back([&] {
        for (int n = 0; n < 40; ++n) {
            L.SetParamValue(6, 18 + n % 3);
            L.SetParam(1, n % 2);
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    L.SetParam(1, 1);
    L.SetParamValue(6, 18);
}

}  // namespace
