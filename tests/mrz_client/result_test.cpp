// TLintaraResult: typed values of result and error documents, look-ups,
// parser-type tests and dates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mrz_client/uLintaraHandler.h"
#include "platform/clock.h"
#include "test_docs.h"

using namespace lintara;

using nlohmann::ordered_json;

namespace {

plat::DateValue date(int y, int m, int d)
{
    // encodeDate returns an optional. Dereferencing it assumes a real calendar date, which every
    // call in this file passes.
    return *plat::encodeDate(y, m, d);
}

std::string text(const ordered_json& j)
{
    // This gives the compact text of a document built inline, for cases that must not get the
    // valid member validDoc adds.
    return j.dump();
}

// A valid document with the given members added.
std::string validDoc(const ordered_json& members)
{
    // valid comes first, and a "valid" in members overwrites it. The cases with valid false are
    // built that way.
    ordered_json j = {{"valid", true}};
    for (const auto& [k, v] : members.items()) j[k] = v;
    return j.dump();
}

class TodayIn2024 : public ::testing::Test {
protected:
    // Date parsing resolves centuries and fillers against today. The clock is pinned for each test
    // and set back afterwards, so other tests see the real clock.
    void SetUp() override { plat::setFixedNow(date(2024, 6, 15)); }
    void TearDown() override { plat::setFixedNow(std::nullopt); }
};

TEST(LintaraResult, TopLevelValuesOfAPassport)
{
    const lintara::TLintaraResult r(readDoc("td3_icao_example.json"));
    ASSERT_TRUE(r.IsValid());
    const std::vector<std::pair<std::string, std::string>> texts = {
        {r.DocCode(), "P-<-TD3"},
        {r.DocName(), "Passport"},
        {r.ParserType(), "TD3"},
        {r.NFCID(), "NFC_ICAO"},
        {r.RefugeeDocCode(), "N/A"},  // written "N\/A"
        {r.RefugeeDocName(), "N/A"},
        {r.RefugeeDocDesc(), "N/A"},
        {r.KMRZ(), "L898902C3674081221204159"},
        {r.KMRZFixed(), "L898902C3674081221204159"},
        {r.ErrorMessage(), ""},
    };
    for (const auto& [got, expected] : texts) EXPECT_EQ(got, expected);
    EXPECT_EQ(r.LineCount(), 2);
    EXPECT_EQ(r.CharsPerLine(), 44);
    EXPECT_TRUE(r.KMRZOk());
    EXPECT_TRUE(r.CDsOk());
    // A valid document without an errorcode reads as 0, so HasError is false and ValidNoErrors is
    // true.
    EXPECT_EQ(r.ErrorCode(), 0);
    EXPECT_FALSE(r.HasError());
    EXPECT_TRUE(r.ValidNoErrors());
}

TEST(LintaraResult, CheckDigitAndRawPartItems)
{
    const lintara::TLintaraResult r(readDoc("td3_icao_example.json"));
    ASSERT_EQ(r.CDsCount(), 5);
    const TMrzCheckDigitItem comp = r.getCheckDigitItem(3);
    EXPECT_EQ(comp.id, "comp");
    EXPECT_EQ(comp.name, "Composite");
    EXPECT_EQ(comp.data, "L898902C3674081221204159ZE184226B<<<<<1");
    EXPECT_EQ(comp.read, "0");
    EXPECT_EQ(comp.calc, "0");
    EXPECT_TRUE(comp.match);
    // Items are taken by index in the document's order, so index 4 is the last of the five.
    EXPECT_EQ(r.getCheckDigitItem(4).id, "persnum");

    // The client's names differ from the document's: name <- "id",
    // value <- "val", length <- "len".
    ASSERT_EQ(r.PartsCount(), 14);
    const TMrzRawPartItem opt1 = r.getRawPartItem(5);
    EXPECT_EQ(opt1.name, "opt1");
    EXPECT_EQ(opt1.value, "ZE184226B<<<<<1");
    EXPECT_EQ(opt1.line, 2);
    EXPECT_EQ(opt1.pos, 29);
    EXPECT_EQ(opt1.length, 15);

    // An index below 0, or at or past CDsCount, gives an empty item with match false. It does not
    // fail.
    for (int32_t bad : {-1, 5, 1000}) {
        const TMrzCheckDigitItem none = r.getCheckDigitItem(bad);
        EXPECT_TRUE(none.id.empty() && none.read.empty() && none.calc.empty() && !none.match) << bad;
    }
    // Index 14 is one past the last of the fourteen parts.
    EXPECT_TRUE(r.getRawPartItem(14).name.empty());
    EXPECT_EQ(r.getRawPartItem(-1).length, 0);

    // A valid document without the arrays counts none.
    const lintara::TLintaraResult bare(validDoc({{"parsertype", "TD3"}}));
    EXPECT_EQ(bare.CDsCount(), 0);
    EXPECT_EQ(bare.PartsCount(), 0);
}

TEST(LintaraResult, DataItemsFollowTheDocumentOrder)
{
    const lintara::TLintaraResult r(readDoc("td3_icao_example.json"));
    const std::vector<std::string> order = {
        "documentcode",     "documentsubcode", "issuercode",      "issuername",      "documentnumber",
        "optional1",        "optional2",       "nationalitycode", "nationalityname", "gendercode",
        "gendername",       "personalnumber",  "firstname",       "lastname",        "parsedlastname",
        "parsednameprefix", "initials",        "expirationdate",  "birthdate",       "age"};
    // DataCount counts the members of "data". getDataItem follows their order as written, not
    // sorted by name.
    ASSERT_EQ(r.DataCount(), static_cast<int32_t>(order.size()));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(r.getDataItem(static_cast<int32_t>(i)).name, order[i]);
    // The integer "age" comes out as text.
    EXPECT_EQ(r.getDataItem(19).value, "49");
    EXPECT_EQ(r.dataValue("age"), "49");
    EXPECT_EQ(r.dataValue("firstname"), "Anna Maria");
    EXPECT_EQ(r.dataValue("nosuchmember"), "");
    // Index 20 is one past the last of the twenty members.
    EXPECT_TRUE(r.getDataItem(20).name.empty());
    EXPECT_TRUE(r.getDataItem(-1).value.empty());
}

TEST(LintaraResult, FindValueLooksInDataThenRawParts)
{
    // Each part has only an id and a val, which is all the look-ups read. The repeated ids let the
    // cases show which of several matches wins.
    const ordered_json parts = ordered_json::array({
        {{"id", "sex"}, {"val", "M"}},
        {{"id", "gender"}, {"val", "first-sec"}},
        {{"id", "gender"}, {"val", "last-sec"}},
        {{"id", "docnum"}, {"val", "X1"}},
        {{"id", "docnum"}, {"val", "X2"}},
    });
    // lastname is present but empty, so the look-up goes on past it instead of returning the empty
    // text.
    const std::string withParts = validDoc({{"data", {{"age", 31}, {"lastname", ""}}}, {"rawparts", parts}});
    struct Case {
        std::string doc, key, secKey, expected;
    };
    const std::vector<Case> cases = {
        {readDoc("td3_icao_example.json"), "gendercode", "sex", "F"},  // from "data"
        {withParts, "age", "", "31"},                                  // an integer as text
        {withParts, "gendercode", "sex", "M"},                         // not in "data": the raw part
        {withParts, "lastname", "age", "31"},                          // empty in "data": the second key
        {withParts, "docnum", "", "X1"},                               // the first part with the key
        {withParts, "nothing", "gender", "last-sec"},                  // the last part with the second key
        {withParts, "sex", "gender", "M"},                             // the key beats the second key
        {withParts, "nothing", "", ""},
        // No "data" object: nothing, even with raw parts.
        {text({{"valid", false}, {"errorcode", 400}, {"data", nullptr}, {"rawparts", parts}}), "sex", "", ""},
        {readDoc("error_200.json"), "char", "", ""},
    };
    for (const auto& c : cases) {
        const lintara::TLintaraResult r(c.doc);
        EXPECT_EQ(r.findValue(c.key, c.secKey), c.expected) << c.key << "/" << c.secKey;
        // findDateValue gives the same text as findValue in every case, so it follows the same
        // order of look-ups.
        EXPECT_EQ(r.findDateValue(c.key, c.secKey), c.expected) << c.key << "/" << c.secKey;
    }
}

TEST(LintaraResult, RawMrzJoinsTheLines)
{
    EXPECT_EQ(lintara::TLintaraResult(readDoc("td3_icao_example.json")).RawMrz(),
              "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\r\nL898902C36UTO7408122F1204159ZE184226B<<<<<10");
    EXPECT_EQ(
        lintara::TLintaraResult(readDoc("td1_icao_example.json")).RawMrz(),
        "I<UTOD231458907<<<<<<<<<<<<<<<\r\n7408122F1204159UTO<<<<<<<<<<<6\r\nERIKSSON<<ANNA<MARIA<<<<<<<<<<");
    // "lines" decides how many are joined.
    EXPECT_EQ(lintara::TLintaraResult(validDoc({{"lines", 1}, {"line-0", "A"}, {"line-1", "B"}})).RawMrz(),
              "A");
    // An error document has no lines, and text that does not parse has no document, so both give
    // empty text rather than failing.
    EXPECT_EQ(lintara::TLintaraResult(readDoc("error_200.json")).RawMrz(), "");
    EXPECT_EQ(lintara::TLintaraResult("not json").RawMrz(), "");
}

TEST(LintaraResult, AnErrorDocumentGivesOnlyItsError)
{
    struct Case {
        std::string doc;
        int32_t code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {readDoc("error_200.json"), 200, "Invalid characters"},
        {text({{"valid", false}, {"errorcode", 100}, {"errormsg", "Empty data"}, {"data", nullptr}}), 100,
         "Empty data"},
        // A document that did not pass as valid, without an error code.
        {validDoc({{"valid", false}, {"parsertype", "EUDL_NLD"}, {"lines", 2}, {"data", {{"age", 5}}}}), 0,
         ""},
    };
    for (const auto& c : cases) {
        const lintara::TLintaraResult r(c.doc);
        EXPECT_FALSE(r.IsValid());
        EXPECT_EQ(r.ErrorCode(), c.code);
        EXPECT_EQ(r.ErrorMessage(), c.message);
        // HasError follows only the error code, so a document that is merely not valid reports no
        // error.
        EXPECT_EQ(r.HasError(), c.code != 0);
        EXPECT_FALSE(r.ValidNoErrors());
        // Once valid is false, every typed value reads empty or zero, even where the document
        // holds a parsertype, lines or data, as in the third case.
        EXPECT_EQ(r.ParserType(), "");
        EXPECT_EQ(r.DocName(), "");
        EXPECT_EQ(r.KMRZ(), "");
        EXPECT_EQ(r.LineCount(), 0);
        EXPECT_FALSE(r.CDsOk());
        EXPECT_EQ(r.CDsCount(), 0);
        EXPECT_EQ(r.DataCount(), 0);
        EXPECT_EQ(r.dataValue("age"), "");
        EXPECT_EQ(r.DateOfBirth(), 0);
        EXPECT_FALSE(r.isDriversLicense());
        const TMrzCheckDigitItem none = r.getCheckDigitItem(0);
        EXPECT_TRUE(none.read.empty() && !none.match);
    }
}

TEST(LintaraResult, TextThatIsNoDocument)
{
    for (const std::string t : {"", "not json", "[1, 2]", "null", "{\"valid\": tru", "\"text\""}) {
        lintara::TLintaraResult r(t);
        EXPECT_FALSE(r.IsValid()) << t;
        EXPECT_EQ(r.ErrorCode(), 0) << t;
        EXPECT_EQ(r.ResultData(), nullptr) << t;
        // asJson gives "{}" for any text that is not a JSON object, whether it failed to parse or
        // parsed to an array, null or a string.
        EXPECT_EQ(r.asJson(false), "{}") << t;
        EXPECT_EQ(r.findValue("age"), "") << t;
    }
    // "valid" counts only as a boolean.
    EXPECT_FALSE(lintara::TLintaraResult("{\"valid\": 1}").IsValid());
    EXPECT_FALSE(lintara::TLintaraResult("{\"valid\": \"true\"}").IsValid());
}

TEST(LintaraResult, ParserTypeTests)
{
    struct Case {
        std::string doc;
        bool licence, fraNic, td1, td2, td3;
    };
    auto typed = [](const std::string& type) { return validDoc({{"parsertype", type}}); };
    // Only types with a suffix after EUDL or DL count as licences, and the bare EUDL and DL do
    // not. The last case shows that a document that is not valid matches no type at all.
    const std::vector<Case> cases = {
        {typed("EUDL_NLD"), true, false, false, false, false},
        {typed("DL_CHE"), true, false, false, false, false},
        {typed("EUDL"), false, false, false, false, false},
        {typed("DL"), false, false, false, false, false},
        {typed("TD3"), false, false, false, false, true},
        {typed("TD1"), false, false, true, false, false},
        {typed("TD2"), false, false, false, true, false},
        {typed("FRA_NIC"), false, true, false, false, false},
        {typed(""), false, false, false, false, false},
        {text({{"valid", false}, {"parsertype", "EUDL_NLD"}}), false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const lintara::TLintaraResult r(c.doc);
        EXPECT_EQ(r.isDriversLicense(), c.licence) << c.doc;
        EXPECT_EQ(r.isFraNIC(), c.fraNic) << c.doc;
        EXPECT_EQ(r.isTD1(), c.td1) << c.doc;
        EXPECT_EQ(r.isTD2(), c.td2) << c.doc;
        EXPECT_EQ(r.isTD3(), c.td3) << c.doc;
    }
}

TEST(LintaraResult, JsonFormsEscapeAndCopy)
{
    lintara::TLintaraResult r(readDoc("error_200.json"));
    // asJson(true) indents across lines, and AsText(false) writes one line.
    const std::string indented = r.asJson(true);
    const std::string flat = r.AsText(false);
    EXPECT_NE(indented.find('\n'), std::string::npos);
    EXPECT_EQ(flat.find('\n'), std::string::npos);
    // Non-ASCII stays escaped.
    EXPECT_NE(flat.find("\\u00e9"), std::string::npos);
    // Every byte of the whole indented text is checked, so non-ASCII can appear only as escapes,
    // not as raw bytes anywhere.
    for (unsigned char c : indented) EXPECT_LT(c, 0x80);
    EXPECT_EQ(ordered_json::parse(flat), ordered_json::parse(readDoc("error_200.json")));

    // asJsonObject returns a copy. Changing it, even nested inside data, leaves the result's own
    // document as it was.
    ordered_json copy = r.asJsonObject();
    copy["errorcode"] = 1;
    copy["data"][0]["char"] = "z";
    EXPECT_EQ(r.ErrorCode(), 200);
    EXPECT_EQ(r.asJsonObject()["data"][0]["char"], "a");
}

class LintaraResultDates : public TodayIn2024 {};

TEST_F(LintaraResultDates, ParseDate)
{
    struct Case {
        std::string text;
        bool asDOB;
        plat::DateValue expected;
    };
    // Two-digit years are resolved against the fixed year. For a birth date, 24 stays 2024 and 25
    // becomes 1925, since a birth cannot fall after this year. For other dates, 43 gives 2043
    // while 44 and 45 give 1944 and 1945.
    const std::vector<Case> cases = {
        {"991231", true, date(1999, 12, 31)},
        {"231231", true, date(2023, 12, 31)},
        {"241231", true, date(2024, 12, 31)},  // this year is not yet "after"
        {"251231", true, date(1925, 12, 31)},
        {"300101", false, date(2030, 1, 1)},
        {"430101", false, date(2043, 1, 1)},
        {"450101", false, date(1945, 1, 1)},
        {"440101", false, date(1944, 1, 1)},
        {"000000", true, 0},
        {"000000", false, 0},
        {"850000", true, date(1985, 1, 1)},   // month and day 0 count as 1
        {"850231", true, 0},                  // no calendar date
        {"85<<<<", true, date(1985, 6, 15)},  // fillers take today's parts
        {"8503", true, date(1985, 3, 15)},    // so does a missing part
        {"", false, date(2024, 6, 15)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lintara::TLintaraResult::ParseDate(c.text, c.asDOB), c.expected) << c.text;
}

TEST_F(LintaraResultDates, ParseDateICAO)
{
    struct Case {
        std::string text;
        bool asDOB;
        uint16_t year, month, day;
    };
    // The ICAO form keeps the parts as read, without a calendar check. 850231 keeps day 31 of
    // month 2 where ParseDate gives 0, yet month and day 0 still become 1, and fillers still take
    // today's parts.
    const std::vector<Case> cases = {
        {"000000", true, 0, 0, 0},     {"991231", true, 1999, 12, 31}, {"300101", false, 2030, 1, 1},
        {"450101", false, 1945, 1, 1}, {"850000", true, 1985, 1, 1},   {"850231", true, 1985, 2, 31},
        {"<<<<<<", true, 2024, 6, 15},
    };
    for (const auto& c : cases) {
        const TICAOBirthDate d = TLintaraResult::ParseDateICAO(c.text, c.asDOB);
        EXPECT_EQ(d.year, c.year) << c.text;
        EXPECT_EQ(d.month, c.month) << c.text;
        EXPECT_EQ(d.day, c.day) << c.text;
    }
}

TEST_F(LintaraResultDates, DatesOfTheDocument)
{
    struct Case {
        std::string birth;
        plat::DateValue expected;
        uint16_t y, m, d;
    };
    // The text must be DD-MM-YYYY, exactly ten characters, or the date is 0 and the ICAO parts are
    // 0. A part that is not a number reads as 0. DateOfBirth turns day 0 into the 1st and an
    // impossible date into 0, while DateOfBirthICAO keeps the parts as read.
    const std::vector<Case> cases = {
        {"12-08-1974", date(1974, 8, 12), 1974, 8, 12},
        {"00-05-1990", date(1990, 5, 1), 1990, 5, 0},  // an unknown day counts as the 1st
        {"00-00-0000", date(1, 1, 1), 0, 0, 0},        // the zero date: 1 January of year 1
        {"31-02-2000", 0, 2000, 2, 31},
        {"1-08-1974", 0, 0, 0, 0},  // not 10 characters
        {"12-08-19745", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"ab-08-1974", date(1974, 8, 1), 1974, 8, 0},  // not a number: 0
    };
    for (const auto& c : cases) {
        const lintara::TLintaraResult r(
            validDoc({{"data", {{"birthdate", c.birth}, {"expirationdate", c.birth}}}}));
        EXPECT_EQ(r.DateOfBirth(), c.expected) << c.birth;
        EXPECT_EQ(r.DateOfExpiry(), c.expected) << c.birth;
        const TICAOBirthDate icao = r.DateOfBirthICAO();
        EXPECT_EQ(icao.year, c.y) << c.birth;
        EXPECT_EQ(icao.month, c.m) << c.birth;
        EXPECT_EQ(icao.day, c.d) << c.birth;
    }
    const lintara::TLintaraResult passport(readDoc("td3_icao_example.json"));
    EXPECT_EQ(passport.DateOfBirth(), date(1974, 8, 12));
    EXPECT_EQ(passport.DateOfExpiry(), date(2012, 4, 15));
}

TEST(MrzInput, BlanksAndLineBreaksGoTheRestIsTrimmed)
{
    const std::string line(30, 'A');
    // Spaces, CR and LF are removed wherever they stand. Three 30-character lines come out as one
    // 90-character text with nothing between them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  \r\n ", ""},
        {"", ""},
        {"AB CD\r\nEF\n", "ABCDEF"},
        {line + "\r\n" + line + "\r\n" + line, line + line + line},
        {"\tAB<\t\x01", "AB<"},  // other control characters are trimmed at the ends
        {"A\tB", "A\tB"},        // but kept inside
        {"\xc3\xa9 A",
         "\xc3\xa9"
         "A"},  // bytes above ASCII are no blanks
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lintara::cleanMrzInput(in), out) << in;
}

}  // namespace
