// The export guard: the failure value, and one console line that names the
// boundary and the exception's type, with the text only for the types whose
// texts quote no input.
#include "platform/export_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "tests/support/console_capture.h"

namespace {

using test_support::consoleOf;
using test_support::typeName;

constexpr const char* kMrz = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";

// A type of ours whose texts are fixed words of ours, and one derived from
// it that has not been decided on.
struct EPlainText : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EDerivedText : EPlainText {
    using EPlainText::EPlainText;
};

}  // namespace

TEST(ExportGuard, AnswersTheFailureValueAndSaysWhereAndWhatWasCaught)
{
    plat::allowMessagesOf<EPlainText>();
    struct Case {
        const char* name;
        std::function<int()> body;
        std::string line;  // the whole console output
    };
    const Case cases[] = {
        {"a standard error quoting an MRZ",
         []() -> int { throw std::runtime_error(std::string("Invalid Part: ") + kMrz); },
         "MRZ_Parse failed: std::runtime_error\n"},
        {"a JSON parse error quoting the bytes it read",
         [] { return static_cast<int>(nlohmann::json::parse(std::string("{\"mrz\": ") + kMrz).size()); },
         "MRZ_Parse failed: " + typeName(typeid(nlohmann::json::parse_error)) + "\n"},
        {"our own type with a plain text", []() -> int { throw EPlainText("cipher operation failed"); },
         "MRZ_Parse failed: (anonymous namespace)::EPlainText: cipher operation failed\n"},
        {"a type derived from it, not decided on", []() -> int { throw EDerivedText(kMrz); },
         "MRZ_Parse failed: (anonymous namespace)::EDerivedText\n"},
        {"no std::exception at all", []() -> int { throw 42; }, "MRZ_Parse failed: int\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int answer = 0;
        const std::string said = consoleOf([&] { answer = plat::guardExport("MRZ_Parse", 8, c.body); });
        EXPECT_EQ(8, answer);
        EXPECT_EQ(c.line, said);
        EXPECT_EQ(std::string::npos, said.find("ERIKSSON"));
        // What a person is shown: the plain text alone, else the line.
        std::string shown;
        try {
            c.body();
        } catch (...) {
            shown = plat::caughtExceptionShown("MRZ_Parse");
        }
        const bool plain = c.line.find("EPlainText") != std::string::npos;
        EXPECT_EQ(plain ? "cipher operation failed" : c.line.substr(0, c.line.size() - 1), shown);
    }
}

TEST(ExportGuard, ABodyThatEndsWellAnswersItsOwnValueAndSaysNothing)
{
    int answer = -1;
    const std::string said = consoleOf([&] { answer = plat::guardExport("KOVA_Init", 7, [] { return 0; }); });
    EXPECT_EQ(0, answer);
    EXPECT_EQ("", said);
}
