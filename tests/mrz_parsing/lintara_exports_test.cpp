// The twelve exports of liblintara.so as a host sees them: statuses, the
// two-call text protocol, the error documents and the parameters with their
// registry copy.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "tests/support/lintara_lib.h"

namespace {

using json = nlohmann::ordered_json;

// Registry key holding the library's saved parameter copy. SetUp deletes it, so a test can check
// whether a call wrote it and read back exactly what that call saved.
const char* const kKey = "Software\\brelm\\lintara";
// The six names of the saved copy, which registryInts reads one by one. The loading test treats
// them, in this order, as the order the library reads the key.
const std::array<const char*, 6> kRegistryOrder = {
    "usecorrector", "ignorefillernonzero", "enableexperimental", "enableagecheck", "agebottom", "agetop"};

// The export tests share one library object. Before each body the library must be loaded and
// initialised, its six parameters must be at their fresh-load values, and no registry copy may
// exist.
class LintaraExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops here with the loader's error text, before any export is called through a library
        // that failed to load.
        ASSERT_TRUE(lintara().ok()) << lintara().error;
        L = &lintara();
        // Earlier tests leave the library initialised, and a repeated Init answers 2. Both answers
        // therefore mean the library is ready.
        const int32_t rc = L->Init();
        ASSERT_TRUE(rc == 0 || rc == 2) << rc;
        // Back to the defaults, then no registry copy.
        ASSERT_EQ(L->SetParam(1, 1), 0);
        // These values match what a fresh load reports with no key: ids 1, 3 and 4 true, id 2
        // false, and both ages 18.
        ASSERT_EQ(L->SetParam(2, 0), 0);
        ASSERT_EQ(L->SetParam(3, 1), 0);
        ASSERT_EQ(L->SetParam(4, 1), 0);
        ASSERT_EQ(L->SetParamValue(5, 18), 0);
        ASSERT_EQ(L->SetParamValue(6, 18), 0);
        // The key is deleted last because each Set call above saves the whole copy. Deleting it
        // first would leave a fresh copy behind.
        plat::RegistryKey::deleteKey(kKey);
    }

    // Keeps only the names for which readInt succeeds. A missing key gives an empty map, and
    // size() counts how many of the six were saved as integers.
    static std::map<std::string, int32_t> registryInts()
    {
        std::map<std::string, int32_t> values;
        auto key = plat::RegistryKey::open(kKey, false);
        if (!key) return values;
        for (const char* name : kRegistryOrder) {
            int32_t v = 0;
            if (key->readInt(name, v)) values[name] = v;
        }
        return values;
    }

    // Points at the process-wide object returned by lintara(); the fixture does not own it.
    const LintaraLib* L = nullptr;
};

// Any byte at 0x80 or above fails. The high-byte error case must therefore arrive escaped, not
// copied raw.
bool isAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// With ordered_json the keys come back in the document's own order, so tests can compare exact
// member sequences.
std::vector<std::string> memberNames(const json& j)
{
    std::vector<std::string> names;
    for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
    return names;
}

// ---------------------------------------------------------------------------

TEST_F(LintaraExports, InitDoneAndTheNotInitialisedAnswers)
{
    // Its answer is ignored; the call only makes the next Init start from the uninitialised state.
    L->Done();
    EXPECT_EQ(L->Init(), 0);
    // Init, Init, Done, Done gives 0, 2, 0, 1. A single Done undoes both Inits, so the calls are
    // not counted.
    EXPECT_EQ(L->Init(), 2);
    EXPECT_EQ(L->Done(), 0);
    EXPECT_EQ(L->Done(), 1);

    // Every export but MRZ_Init and the three configuration-name functions
    // answers 1 first and touches nothing.
    int32_t len = 77, value = 77;
    // Eight '#' sentinels: a byte written by any refused call shows up in the comparison below.
    char buf[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    const std::vector<std::pair<const char*, std::function<int32_t()>>> calls = {
        {"Done", [&] { return L->Done(); }},
        {"Version", [&] { return L->Version(buf, &len); }},
        {"Parse", [&] { return L->Parse("P<UTO", 5); }},
        {"GetResult", [&] { return L->GetResult(buf, &len); }},
        {"GetResult no length", [&] { return L->GetResult(nullptr, nullptr); }},
        {"SetParam", [&] { return L->SetParam(2, 1); }},
        {"GetParam", [&] { return L->GetParam(2, &value); }},
        {"SetParamValue", [&] { return L->SetParamValue(5, 3); }},
        {"GetParamValue", [&] { return L->GetParamValue(5, &value); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), 1) << name;
    // The out values keep their 77, so no refused call wrote a length or a parameter.
    EXPECT_EQ(len, 77);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(std::string(buf, 8), "########");
    EXPECT_FALSE(plat::RegistryKey::keyExists(kKey)) << "a refused SetParam wrote the registry";

    // The configuration-name functions answer 999 whether initialised or not.
    for (bool initialised : {false, true}) {
        SCOPED_TRACE(initialised);
        if (initialised) {
            // On the second pass the library is initialised, which shows that 999 does not depend
            // on state.
            EXPECT_EQ(L->Init(), 0);
        }
        EXPECT_EQ(L->ConfigNamesCount(), 999);
        EXPECT_EQ(L->GetConfigNameByIDX(0, buf, &len), 999);
        EXPECT_EQ(L->GETConfigAsRawStringByName("x", 1, buf, &len), 999);
        // Null name and null buffers still give 999, not the 4 that Version gives for a missing
        // length pointer.
        EXPECT_EQ(L->GETConfigAsRawStringByName(nullptr, 5, nullptr, nullptr), 999);
        // The 999 answers leave len at 77; no length is written.
        EXPECT_EQ(len, 77);
    }

    // Init and Done alternate; parameters survive them.
    EXPECT_EQ(L->SetParamValue(6, 40), 0);
    // Value 40 survives Done and Init, so Done does not reset parameters.
    EXPECT_EQ(L->Done(), 0);
    EXPECT_EQ(L->Init(), 0);
    EXPECT_EQ(L->GetParamValue(6, &value), 0);
    EXPECT_EQ(value, 40);
}

TEST_F(LintaraExports, VersionFollowsTheTwoCallProtocol)
{
    // Each case gives the capacity passed in len, the length expected back, and the bytes expected
    // in the buffer.
    struct Case {
        int32_t given;
        int32_t expectLen;
        std::string copied;
    };
    // The full version is six bytes. Capacity 3 copies "1.0" and reports 3, capacity 20 copies all
    // six and reports 6, and 0 or -5 copy nothing and report 0.
    const Case cases[] = {{3, 3, "1.0"}, {6, 6, "1.0.1b"}, {20, 6, "1.0.1b"}, {0, 0, ""}, {-5, 0, ""}};
    for (const auto& c : cases) {
        // 24 bytes leave room beyond every case, so an over-copy or a terminator would show.
        std::string buf(24, '#');
        int32_t len = c.given;
        EXPECT_EQ(L->Version(buf.data(), &len), 0) << c.given;
        EXPECT_EQ(len, c.expectLen) << c.given;
        EXPECT_EQ(buf.substr(0, c.copied.size()), c.copied) << c.given;
        // No terminating zero, nothing beyond the copied bytes.
        EXPECT_EQ(buf.substr(c.copied.size()), std::string(24 - c.copied.size(), '#')) << c.given;
    }
    // A null buffer asks only for the size: the -1 passed in is ignored and the full 6 comes back.
    // This is the first call of the two-call protocol.
    int32_t len = -1;
    EXPECT_EQ(L->Version(nullptr, &len), 0);
    EXPECT_EQ(len, 6);
    // Without a length pointer the answer is 4, with or without a buffer.
    EXPECT_EQ(L->Version(nullptr, nullptr), 4);
    char buf[8];
    EXPECT_EQ(L->Version(buf, nullptr), 4);
}

TEST_F(LintaraExports, GetResultBeforeAnyParseAndAfterDone)
{
    // Done then Init gives an initialised state in which nothing has been parsed yet.
    L->Done();
    ASSERT_EQ(L->Init(), 0);
    int32_t len = 99;
    // Before any parse the size query succeeds and reports an empty result.
    EXPECT_EQ(L->GetResult(nullptr, &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(L->GetResult(nullptr, nullptr), 4);

    int32_t rc = 0;
    // Lower-case text gives status 5 and a document. An empty result after the restart can then
    // only come from Done.
    const std::string doc = L->parse("abc", &rc);
    EXPECT_EQ(rc, 5);
    EXPECT_FALSE(doc.empty());
    // Done empties the result text.
    ASSERT_EQ(L->Done(), 0);
    ASSERT_EQ(L->Init(), 0);
    len = 99;
    EXPECT_EQ(L->GetResult(nullptr, &len), 0);
    EXPECT_EQ(len, 0);
}

TEST_F(LintaraExports, ResultCopyIsPartialWithoutTerminator)
{
    int32_t rc = 0;
    // The empty text gives status 6 and a document longer than ten bytes, long enough to test a
    // partial copy.
    const std::string full = L->parse("", &rc);
    ASSERT_EQ(rc, 6);
    ASSERT_GT(full.size(), 10u);
    // The buffer is four bytes longer than the document, so a full copy or a terminator would be
    // visible after position 10.
    std::string buf(full.size() + 4, '#');
    // Capacity 10 is below the document's size: exactly 10 bytes are copied, len stays 10, and
    // byte 10 keeps its '#'.
    int32_t len = 10;
    EXPECT_EQ(L->GetResult(buf.data(), &len), 0);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(buf.substr(0, 10), full.substr(0, 10));
    EXPECT_EQ(buf[10], '#');
    // The result stays until the next parse: a second full copy is the same.
    EXPECT_EQ(L->result(), full);
}

TEST_F(LintaraExports, ParseErrorDocuments)
{
    // Lines made only of '<' are valid characters, so these can fail only on their lengths.
    const std::string l44(44, '<');
    const std::string l43(43, '<');
    struct Case {
        const char* name;
        std::string text;
        int32_t status;
        int code;
        const char* message;
        json data;  // null, or the invalid-character list
    };
    // In every case, status 6 comes with code 100, 7 with 300, 8 with 400 and 5 with 200.
    // Positions are 1-based ("AAAAxAA" has its x at pos 5). The lower-case case has lines of 6 and
    // 7 yet reports invalid characters, not mismatched lengths.
    const Case cases[] = {
        {"empty", "", 6, 100, "Empty data", nullptr},
        {"blanks and breaks only", "   \r\n \t ", 6, 100, "Empty data", nullptr},
        {"44 and 43 characters", l44 + "\n" + l43, 7, 300, "Lines do not match", nullptr},
        {"second line's trailing blanks are trimmed", l44 + "\n" + std::string(41, '<') + "   ", 7, 300,
         "Lines do not match", nullptr},
        {"empty line between two", "ABC\n\nDEF", 7, 300, "Lines do not match", nullptr},
        {"one line of 20", "ABCDEFGHIJ0123456789", 8, 400, "No suitable parser available", nullptr},
        {"one line of 91", std::string(91, 'A'), 8, 400, "No suitable parser available", nullptr},
        {"lower case in line 2, lengths differ", "AAAAAA\nAAAAxAA", 5, 200, "Invalid characters",
         json::parse(R"([{"char":"x","line":2,"pos":5}])")},
        {"two invalid characters, in reading order", "AB-D\nA BC", 5, 200, "Invalid characters",
         json::parse(R"([{"char":"-","line":1,"pos":3},{"char":" ","line":2,"pos":2}])")},
        {"a zero byte inside", std::string("AB\0D", 4), 5, 200, "Invalid characters",
         json::parse(R"([{"char":"\u0000","line":1,"pos":3}])")},
        {"a byte above 0x7f", "AB\xE9", 5, 200, "Invalid characters",
         json::parse(R"([{"char":"\ufffd","line":1,"pos":3}])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t rc = -1;
        const std::string text = L->parse(c.text, &rc);
        EXPECT_EQ(rc, c.status);
        EXPECT_TRUE(isAscii(text));
        // With exceptions off, text that is not JSON yields a discarded value, which the next
        // assertion reports along with the text.
        json doc = json::parse(text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << text;
        // The member order itself is checked, not just the set of members.
        EXPECT_EQ(memberNames(doc), (std::vector<std::string>{"valid", "errorcode", "errormsg", "data"}));
        EXPECT_EQ(doc["valid"], false);
        EXPECT_EQ(doc["errorcode"], c.code);
        EXPECT_EQ(doc["errormsg"], c.message);
        // Documents without character errors must carry a JSON null here.
        EXPECT_EQ(doc["data"], c.data);
        if (c.data.is_array()) {
            for (const auto& item : doc["data"])
                EXPECT_EQ(memberNames(item), (std::vector<std::string>{"char", "line", "pos"}));
        }
    }
}

// A text far longer than any zone is refused at once, and the list of
// invalid characters stays short however many there are: the document stays
// small, whatever the text's size.
TEST_F(LintaraExports, LongTextsAndTheInvalidCharacterListAreBounded)
{
    // One mebibyte: far above the 1024 bytes the library reads.
    const size_t mb = 1 << 20;
    const size_t longestText = 1024;  // the longest text the library reads
    const size_t listEntries = 64;    // the longest invalid-character list
    struct Case {
        const char* name;
        std::string text;
        size_t entries;
    };
    // Every case ends with status 5 and code 200. The megabyte of valid '<' and the megabyte of
    // 44-character lines carry an empty list, while 1024 invalid bytes carry only 64 entries.
    const Case cases[] = {
        {"a megabyte of invalid bytes", std::string(mb, '\xE9'), listEntries},
        {"a megabyte of valid characters", std::string(mb, '<'), 0},
        {"a megabyte of lines of 44",
         [] {
             std::string t;
             while (t.size() < (1 << 20)) t += std::string(44, 'A') + "\n";
             return t;
         }(),
         0},
        {"invalid bytes just within the length", std::string(longestText, 'x'), listEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t rc = -1;
        const std::string text = L->parse(c.text, &rc);
        EXPECT_EQ(rc, 5);
        // Under 64 KiB whatever the input size, which shows the document is bounded.
        EXPECT_LT(text.size(), 64u * 1024);
        const json doc = json::parse(text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        EXPECT_EQ(doc["errorcode"], 200);
        ASSERT_TRUE(doc["data"].is_array());
        EXPECT_EQ(doc["data"].size(), c.entries);
    }

    // The list keeps the first entries in reading order.
    const json doc = json::parse(L->parse(std::string(10, '<') + std::string(200, 'x')));
    EXPECT_EQ(doc["data"].front(), json::parse(R"({"char":"x","line":1,"pos":11})"));
    EXPECT_EQ(doc["data"].back()["pos"], 10 + listEntries);
}

TEST_F(LintaraExports, ParseLengthAndPointerEdges)
{
    // Exactly `length` bytes are read: the rest of the buffer is not the text.
    const char text[] = "AAAAxAAAA";
    // Length 4 reads only "AAAA", a valid single line that no parser accepts (status 8). The 'x'
    // at position 5 would have given status 5.
    EXPECT_EQ(L->Parse(text, 4), 8);
    EXPECT_EQ(json::parse(L->result())["errorcode"], 400);

    // Zero and negative lengths both read as the empty text.
    EXPECT_EQ(L->Parse(text, 0), 6);
    EXPECT_EQ(L->Parse(text, -3), 6);
    EXPECT_EQ(json::parse(L->result())["errorcode"], 100);
    // A null pointer with zero length is still empty text, not a bad argument.
    EXPECT_EQ(L->Parse(nullptr, 0), 6);

    // No buffer with a positive length: a bad argument, and no stale result.
    EXPECT_EQ(L->Parse(nullptr, 12), 4);
    // The refused parse cleared the earlier result, so the size query reports 0.
    int32_t len = 99;
    EXPECT_EQ(L->GetResult(nullptr, &len), 0);
    EXPECT_EQ(len, 0);
}

TEST_F(LintaraExports, SlashesAreEscapedInTheText)
{
    int32_t rc = 0;
    // '/' is invalid, so the document's data quotes it.
    const std::string text = L->parse("AB/C", &rc);
    EXPECT_EQ(rc, 5);
    // The raw text holds backslash-slash, and each '/' follows a backslash. JSON still reads "\/"
    // as "/", as the last check shows.
    EXPECT_NE(text.find("\\/"), std::string::npos) << text;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\\') << text;
        }
    }
    EXPECT_EQ(json::parse(text)["data"][0]["char"], "/");
}

TEST_F(LintaraExports, ABooleanParameterIsStoredAndSaved)
{
    struct Case {
        int32_t id;
        const char* name;
    };
    const Case cases[] = {
        {1, "ignorefillernonzero"}, {2, "usecorrector"}, {3, "enableexperimental"}, {4, "enableagecheck"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t v = 0;
        EXPECT_EQ(L->SetParam(c.id, 5), 0);  // any non-zero is true
        EXPECT_EQ(L->GetParam(c.id, &v), 0);
        // True reads back as -1 in memory but is saved as 1 in the registry.
        EXPECT_EQ(v, -1);
        EXPECT_EQ(registryInts()[c.name], 1);
        EXPECT_EQ(L->SetParam(c.id, 0), 0);
        EXPECT_EQ(L->GetParam(c.id, &v), 0);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(registryInts()[c.name], 0);
    }
    // Every save writes all six values.
    EXPECT_EQ(registryInts().size(), 6u);
}

TEST_F(LintaraExports, IntegerParametersAreStoredUnchecked)
{
    // Negative, zero and INT32_MAX are all kept and saved exactly as given, so there is no range
    // check.
    for (int32_t v : {-3, 0, 2147483647}) {
        int32_t out = 0;
        EXPECT_EQ(L->SetParamValue(5, v), 0);
        EXPECT_EQ(L->GetParamValue(5, &out), 0);
        EXPECT_EQ(out, v);
        EXPECT_EQ(registryInts()["agebottom"], v);
    }
    EXPECT_EQ(L->SetParamValue(6, 21), 0);
    EXPECT_EQ(registryInts()["agetop"], 21);
}

TEST_F(LintaraExports, UnknownParameterIdsAreRefused)
{
    // Each id outside a function's range answers 4, changes nothing in memory
    // or registry, and leaves the out value alone.
    for (int32_t id : {0, 5, 6, 9, -1}) {
        // The boolean functions accept only ids 1 to 4; the value functions below accept only 5
        // and 6.
        SCOPED_TRACE(id);
        int32_t out = 4242;
        EXPECT_EQ(L->SetParam(id, 1), 4);
        EXPECT_EQ(L->GetParam(id, &out), 4);
        EXPECT_EQ(out, 4242);
    }
    for (int32_t id : {0, 1, 4, 7, -1}) {
        SCOPED_TRACE(id);
        int32_t out = 4242;
        EXPECT_EQ(L->SetParamValue(id, 1), 4);
        EXPECT_EQ(L->GetParamValue(id, &out), 4);
        EXPECT_EQ(out, 4242);
    }
    // SetUp deleted the key, and none of the refused calls recreated it.
    EXPECT_FALSE(plat::RegistryKey::keyExists(kKey));
    int32_t v = 0;
    // The SetUp values are unchanged: id 2 false, id 5 at 18.
    EXPECT_EQ(L->GetParam(2, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(L->GetParamValue(5, &v), 0);
    EXPECT_EQ(v, 18);
    // No out pointer.
    EXPECT_EQ(L->GetParam(2, nullptr), 4);
    EXPECT_EQ(L->GetParamValue(5, nullptr), 4);
}

// ---------------------------------------------------------------------------
// Loading in a fresh process: the registry is written first, then the
// library is loaded by a small probe program.

struct ProbeOutput {
    // Stays -1 when popen fails or when the probe does not exit normally.
    int exitCode = -1;
    // Lines are split at the first '='. For example, "3=-1 rc=0" gives key "3" and value "-1
    // rc=0".
    std::map<std::string, std::string> values;
};

ProbeOutput runProbe(const char* mode)
{
    ProbeOutput out;
    // Single quotes keep each path one shell argument, even with blanks in it.
    const std::string cmd = std::string("'") + LINTARA_PROBE + "' '" + LINTARA_PATH + "' " + mode;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // Lines without '=' are skipped.
        const auto eq = s.find('=');
        if (eq != std::string::npos) out.values[s.substr(0, eq)] = s.substr(eq + 1);
    }
    const int status = ::pclose(p);
    // A probe ended by a signal gives -1, which fails the tests' exit-code assertion.
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST_F(LintaraExports, ParametersLoadInRegistryOrderUntilTheFirstMissingValue)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> ints;
        std::vector<std::pair<const char*, const char*>> texts;
        // Expected after load: ids 1-4 as -1/0, ids 5-6.
        std::array<const char*, 6> expect;
    };
    // Loading stops at the first value that is missing or not an integer. In the second case,
    // usecorrector 1 makes id 2 true, ignorefillernonzero is missing, and the written
    // enableexperimental 0 is never read, so id 3 stays true. In the fourth case, the text value
    // leaves ids 3 to 6 at their defaults.
    const Case cases[] = {
        {"no key", {}, {}, {"-1", "0", "-1", "-1", "18", "18"}},
        {"reading stops at the missing ignorefillernonzero",
         {{"usecorrector", 1}, {"enableexperimental", 0}},
         {},
         {"-1", "-1", "-1", "-1", "18", "18"}},
        {"all six, any non-zero is true",
         {{"usecorrector", 7},
          {"ignorefillernonzero", 0},
          {"enableexperimental", 0},
          {"enableagecheck", 0},
          {"agebottom", -16},
          {"agetop", 21}},
         {},
         {"0", "-1", "0", "0", "-16", "21"}},
        {"a text value ends the reading",
         {{"usecorrector", 1}, {"ignorefillernonzero", 0}, {"enableagecheck", 0}, {"agebottom", 3}},
         {{"enableexperimental", "0"}},
         {"0", "-1", "-1", "-1", "18", "18"}},
        {"names are case-insensitive",
         {{"UseCorrector", 1}, {"IGNOREFILLERNONZERO", 0}},
         {},
         {"0", "-1", "-1", "-1", "18", "18"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a key, because the previous probe's unload saved one.
        plat::RegistryKey::deleteKey(kKey);
        // The "no key" case leaves the key absent rather than empty.
        if (!c.ints.empty() || !c.texts.empty()) {
            auto key = plat::RegistryKey::open(kKey, true);
            ASSERT_TRUE(key);
            for (const auto& [n, v] : c.ints) ASSERT_TRUE(key->writeInt(n, v));
            for (const auto& [n, v] : c.texts) ASSERT_TRUE(key->writeString(n, v));
        }
        // A separate process loads the library afresh and so reads the registry just written. In
        // this process the library is already loaded.
        const ProbeOutput out = runProbe("params");
        ASSERT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.values.at("init"), "0");
        for (int id = 1; id <= 6; ++id)
            EXPECT_EQ(out.values.at(std::to_string(id)), std::string(c.expect[id - 1]) + " rc=0")
                << "id " << id;

        // The probe's exit unloads the library, which saves what it loaded:
        // all six values, in the registry's form.
        const auto saved = registryInts();
        ASSERT_EQ(saved.size(), 6u);
        // A boolean is saved as non-zero exactly when it loaded as -1; ages are saved as loaded.
        EXPECT_EQ(saved.at("ignorefillernonzero") != 0, std::string(c.expect[0]) == "-1");
        EXPECT_EQ(saved.at("usecorrector") != 0, std::string(c.expect[1]) == "-1");
        EXPECT_EQ(saved.at("enableexperimental") != 0, std::string(c.expect[2]) == "-1");
        EXPECT_EQ(saved.at("enableagecheck") != 0, std::string(c.expect[3]) == "-1");
        EXPECT_EQ(std::to_string(saved.at("agebottom")), c.expect[4]);
        EXPECT_EQ(std::to_string(saved.at("agetop")), c.expect[5]);
    }
}

TEST_F(LintaraExports, TheLibraryHoldsItsOwnFile)
{
    // In "hold" mode the probe closes its only handle, then asks with RTLD_NOLOAD whether the
    // library is still mapped.
    const ProbeOutput out = runProbe("hold");
    ASSERT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.values.at("init"), "0");
    // The host closed its only handle, yet the library and its state remain.
    EXPECT_EQ(out.values.at("held"), "1");
    // The reopened library answers 2 to Init: the same initialised state, not a fresh load.
    EXPECT_EQ(out.values.at("init_again"), "2");
}

}  // namespace
