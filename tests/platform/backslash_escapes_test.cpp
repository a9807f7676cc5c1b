#include "platform/backslash_escapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using plat::BackslashGrammar;
using plat::escapeBackslashes;
using plat::unescapeBackslashes;

struct StoredForm {
    const char* what;
    const BackslashGrammar* grammar;
    std::string plain;
    std::string stored;
};

// What the registry key files and the autostart entry hold: these forms are
// on users' disks, so they never change.
const std::vector<StoredForm> kStoredForms = {
    {"registry: backslash", &plat::kRegistryValueEscapes, "C:\\dir", "C:\\\\dir"},
    {"registry: quote", &plat::kRegistryValueEscapes, "say \"hi\"", "say \\\"hi\\\""},
    {"registry: line breaks", &plat::kRegistryValueEscapes, "a\nb\r\n", "a\\nb\\r\\n"},
    {"registry: zero byte", &plat::kRegistryValueEscapes, std::string("a\0b", 3), "a\\0b"},
    {"registry: tab, blank and '%' stay plain", &plat::kRegistryValueEscapes, "a\tb c%", "a\tb c%"},
    {"registry: empty", &plat::kRegistryValueEscapes, "", ""},
    {"desktop entry: backslash", &plat::kDesktopEntryEscapes, "\"a\\\"b\"", "\"a\\\\\"b\""},
    {"desktop entry: line breaks and tab", &plat::kDesktopEntryEscapes, "a\nb\rc\td", "a\\nb\\rc\\td"},
    {"desktop entry: quote, blank and zero byte stay plain", &plat::kDesktopEntryEscapes,
     std::string("\"a b\0", 5), std::string("\"a b\0", 5)},
};

TEST(BackslashEscapes, StoredFormsAreWrittenAndReadBackExactly)
{
    for (const auto& row : kStoredForms) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(escapeBackslashes(row.plain, *row.grammar), row.stored);
        EXPECT_EQ(unescapeBackslashes(row.stored, *row.grammar), row.plain);
    }
}

TEST(BackslashEscapes, EveryByteRoundTripsThroughEachGrammar)
{
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    all += "\\\\n\\";  // backslashes next to the letters they escape with
    for (const auto* grammar : {&plat::kRegistryValueEscapes, &plat::kDesktopEntryEscapes}) {
        const std::string stored = escapeBackslashes(all, *grammar);
        EXPECT_EQ(unescapeBackslashes(stored, *grammar), all);
        // Nothing the grammar escapes is left plain outside an escape.
        std::string outsideEscapes;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i] == '\\')
                ++i;
            else
                outsideEscapes += stored[i];
        }
        for (const auto& e : grammar->escapes)
            EXPECT_EQ(outsideEscapes.find(e.plain), std::string::npos) << int(e.plain);
    }
}

TEST(BackslashEscapes, ReadsWhatOnlyItsGrammarAllows)
{
    static constexpr plat::BackslashEscape kPipe[] = {{'\\', '\\'}, {'|', '|'}};
    BackslashGrammar hexAndPipes{kPipe};
    hexAndPipes.hexBytes = true;
    hexAndPipes.droppedPlain = "|";
    struct Row {
        const char* what;
        const BackslashGrammar* grammar;
        std::string stored;
        std::optional<std::string> plain;
    };
    const Row rows[] = {
        {"a backslash at the end", &plat::kRegistryValueEscapes, "ab\\", std::nullopt},
        {"a letter the registry does not know", &plat::kRegistryValueEscapes, "a\\tb", std::nullopt},
        {"a letter the desktop entry does not know", &plat::kDesktopEntryEscapes, "a\\\"b", std::nullopt},
        {"a blank a desktop entry may escape", &plat::kDesktopEntryEscapes, "a\\sb", "a b"},
        {"no blank escape in the registry", &plat::kRegistryValueEscapes, "a\\sb", std::nullopt},
        {"no hex bytes without the grammar's leave", &plat::kRegistryValueEscapes, "\\x41", std::nullopt},
        {"hex bytes", &hexAndPipes, "\\x41\\x00\\xfF", std::string("A\0\xff", 3)},
        {"a hex byte cut short", &hexAndPipes, "A\\x4", std::nullopt},
        {"a hex byte that is no hex", &hexAndPipes, "\\xg1", std::nullopt},
        {"plain pipes dropped, escaped ones kept", &hexAndPipes, "AB|CD\\|", "ABCD|"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(unescapeBackslashes(row.stored, *row.grammar), row.plain);
    }
}

}  // namespace
