/*
 * Tests TLangIniFile, the reader and writer for the language files. It covers parsing text with
 * case-insensitive sections and keys, refusing unreadable, oversized or binary input as a whole,
 * and writing values in place while keeping every other line of the file as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/lang/lang_ini_file.h"
#include "tests/support/test_files.h"

namespace {

using test_support::readWholeFile;

// Writes the text to a named file in the test home's ini folder and returns its path.
std::string tempFile(const std::string& name, const std::string& text)
{
    return test_support::homeFile("ini", name, text);
}

}  // namespace

TEST(LangIniFile, ReadsTheLanguageFileForm)
{
    // The text mixes a byte-order mark, CRLF and LF line ends, a comment line, a key before any
    // section, duplicate keys, quoting and malformed lines. The last line has no line end.
    const std::string text =
        "\xEF\xBB\xBF"
        "orphan=before any section\r\n"
        "[LanguageInfo]\r\n"
        "DisplayName = English \r\n"
        "; code=commented out\r\n"
        "code=en_UK\r\n"
        "[Main]\n"
        "dup=first\n"
        "dup=second\n"
        "quoted=\"  keeps blanks  \"\n"
        "single='x'\n"
        "mismatched=\"x'\n"
        "eq=a=b\n"
        "=no key\n"
        "no equals sign\n"
        "[broken\n"
        "afterbroken=still Main\n"
        "  [ Spaced ]  \n"
        "\tk\t=\tv\t\n"
        "[main]\n"
        "merged=yes\n"
        "dup=third\n"
        "last=no line end";
    const velmora::TLangIniFile ini = velmora::TLangIniFile::fromText(text);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    // The first of duplicate keys wins, even over the later [main] section that merges into Main.
    // Matching quotes are stripped and mismatched ones kept, and only the first = splits. A line
    // with an unclosed bracket opens no section, so afterbroken stays in Main. Blanks and tabs
    // around names and values are trimmed, and a key before any section cannot be read.
    const Case cases[] = {
        {"languageinfo", "displayname", "English"},
        {"LANGUAGEINFO", "CODE", "en_UK"},
        {"", "orphan", std::nullopt},
        {"Main", "dup", "first"},
        {"Main", "quoted", "  keeps blanks  "},
        {"Main", "single", "x"},
        {"Main", "mismatched", "\"x'"},
        {"Main", "eq", "a=b"},
        {"Main", "", std::nullopt},
        {"Main", "afterbroken", "still Main"},
        {"spaced", "k", "v"},
        {"Main", "merged", "yes"},
        {"main", "last", "no line end"},
        {"Main", "absent", std::nullopt},
        {"Nowhere", "dup", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.read(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST(LangIniFile, UnreadableOrOversizedFilesHoldNothing)
{
    // A missing path and a folder both give a file with nothing in it.
    EXPECT_FALSE(velmora::TLangIniFile("/nonexistent/x.lng").read("languageinfo", "code"));
    EXPECT_FALSE(velmora::TLangIniFile(std::getenv("BRELM_TEST_HOME")).read("languageinfo", "code"))
        << "a folder";
    std::string big = "[languageinfo]\ncode=en_UK\n";
    // One byte over kMaxFileSize is refused as a whole, from disk and from text alike, although
    // the first lines would parse.
    big.resize(velmora::TLangIniFile::kMaxFileSize + 1, ' ');
    EXPECT_FALSE(velmora::TLangIniFile(tempFile("big.lng", big)).read("languageinfo", "code"));
    EXPECT_FALSE(velmora::TLangIniFile::fromText(big).read("languageinfo", "code"));
    // The length argument is needed because the literal holds NUL bytes; without it the string
    // would end at the first one.
    const std::string binary("\0\xff[\0]=\n\x80\x81", 9);
    EXPECT_FALSE(velmora::TLangIniFile::fromText(binary).read("", ""));
}

TEST(LangIniFile, WritesInPlaceKeepingTheRest)
{
    const std::string path = tempFile("w.lng",
                                      "; translators' note\r\n"
                                      "[languageinfo]\r\n"
                                      "code=en_UK\r\n"
                                      "\r\n"
                                      "[Main]\r\n"
                                      "Greeting = Hello\r\n"
                                      "other=x\r\n");
    // write changes the file on disk at once. A matched key keeps its line and spelling, a new key
    // goes after its section's last entry, and a new section is added after a blank line. Line
    // breaks become [#13], values with outer blanks are quoted, and new lines use the file's CRLF
    // ends.
    velmora::TLangIniFile ini(path);
    ASSERT_TRUE(ini.write("main", "greeting", "Hi"));               // replaced in place, key spelling kept
    ASSERT_TRUE(ini.write("MAIN", "added", "two\r\nlines\nmore"));  // appended to its section
    ASSERT_TRUE(ini.write("New", "k", "  padded  "));               // new section at the end
    EXPECT_EQ(readWholeFile(path),
              "; translators' note\r\n"
              "[languageinfo]\r\n"
              "code=en_UK\r\n"
              "\r\n"
              "[Main]\r\n"
              "Greeting=Hi\r\n"
              "other=x\r\n"
              "added=two[#13]lines[#13]more\r\n"
              "\r\n"
              "[New]\r\n"
              "k=\"  padded  \"\r\n");
    const velmora::TLangIniFile back(path);
    EXPECT_EQ(back.read("Main", "Greeting"), "Hi");
    EXPECT_EQ(back.read("New", "k"), "  padded  ");
    EXPECT_EQ(back.read("main", "added"), "two[#13]lines[#13]more");

    // Names that cannot be written as one line, and a file-less ini.
    EXPECT_FALSE(ini.write("Main", "a=b", "x"));
    EXPECT_FALSE(ini.write("Ma]in", "k", "x"));
    EXPECT_FALSE(ini.write("Main", "k\n[x]", "x"));
    EXPECT_FALSE(ini.write("Main", "", "x"));
    // An ini with no path, including one built from text, cannot be written.
    velmora::TLangIniFile none;
    EXPECT_FALSE(none.write("Main", "k", "v"));
    EXPECT_FALSE(velmora::TLangIniFile::fromText("[a]\nb=c\n").write("a", "b", "d"));
}
