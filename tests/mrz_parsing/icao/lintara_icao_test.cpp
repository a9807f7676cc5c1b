// The ICAO parsers as a host meets them: liblintara.so loaded by absolute
// path, MRZ_Parse and then MRZ_GetResult twice. "Today" is fixed for the
// whole process (BRELM_FIXED_NOW, set by the test's registration).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "icao_samples.h"
#include "tests/support/lintara_fixture.h"

namespace icao {
namespace {

using json = nlohmann::ordered_json;

// Adds nothing to LintaraDocumentTest; each test here works through that fixture's parse helper
// and its library object L.
class LintaraIcao : public LintaraDocumentTest {};

// Removes every line break, so a zone arrives as one run of characters, the way a scanner hands it
// over; kTD3 goes from 89 characters (44, newline, 44) to 88.
std::string withoutBreaks(std::string text)
{
    std::erase(text, '\n');
    return text;
}

// Every specimen goes through the library's exports and must come back valid, with all check
// digits right, from the expected parser, as the expected document and with the expected key MRZ
// and age.
TEST_F(LintaraIcao, SpecimensThroughTheExports)
{
    struct Case {
        const char* name;
        std::string text;
        const char* parsertype;
        const char* docidname;
        const char* kmrz;
        int age;
    };
    // kmrz is the document number, birth date and expiry, each followed by its check digit. For
    // kTD3 that is L898902C3+6, 740812+2 and 120415+9. The ages follow from the fixed "today": a
    // birth on 1974-08-12 gives 51. The Dutch text is wrapped in CR LF and spaces to show that
    // surrounding whitespace is stripped.
    const Case cases[] = {
        {"TD3", kTD3, "TD3", "Passport", "L898902C3674081221204159", 51},
        {"TD3 as scanner text", withoutBreaks(kTD3), "TD3", "Passport", "L898902C3674081221204159", 51},
        {"BAC example", kTD3BacExample, "TD3", "Passport", "L898902C<369080619406236", 56},
        {"MRV-A", withoutBreaks(kMRVA), "TD3", "Visa", "L8988901C440090789612109", 85},
        {"TD1", withoutBreaks(kTD1), "TD1", "Identity Card", "D23145890774081221204159", 51},
        {"TD1 long number", kTD1Long, "TD1", "Identity Card", "D23145890734934071279507122", 91},
        {"TD2", withoutBreaks(kTD2), "TD2", "Identity Card", "D23145890774081221204159", 51},
        {"TD2 long number", kTD2Long, "TD2", "Identity Card", "D23145890734934071279507122", 91},
        {"MRV-B", kMRVB, "TD2", "Visa", "L8988901C440090789612109", 85},
        {"Dutch passport", "\r\n  " + kTD3Dutch + "\r\n", "TD3", "Passport", "SPECI2014265031012403096", 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json doc = parse(c.text);
        EXPECT_EQ(doc["valid"], true);
        EXPECT_EQ(doc["parsertype"], c.parsertype);
        EXPECT_EQ(doc["nfctypeid"], "NFC_ICAO");
        EXPECT_EQ(doc["docidname"], c.docidname);
        EXPECT_EQ(doc["status"]["kmrz"], c.kmrz);
        EXPECT_EQ(doc["status"]["cdsok"], true);
        EXPECT_EQ(doc["data"]["age"], c.age);
        // The equality above would also pass for 51.0, since nlohmann::json compares numbers of
        // different kinds by value; this check demands an integer in the text.
        EXPECT_TRUE(doc["data"]["age"].is_number_integer());
        // Fixed at 2026-06-15: every specimen has expired.
        EXPECT_EQ(doc["overallstateid"], "FAILED");
    }
}

// Checks the raw result text as well as its parsed form. Member order and escaping only show in
// the text itself.
TEST_F(LintaraIcao, ResultTextMembersAndTypes)
{
    // Starts at -1, so a call that never writes the code fails the assertion.
    int32_t rc = -1;
    const std::string text = L->parse(kMRVA, &rc);
    ASSERT_EQ(rc, 0);
    // The writer escapes "/" as well.
    EXPECT_NE(text.find(R"x("Unspecified\/Unknown (XXX)")x"), std::string::npos);
    // The writer puts a space after each colon, and the raw input is its first member.
    EXPECT_NE(text.find(R"("rawinput": "V<UTO)"), std::string::npos);

    // ordered_json keeps the members in the order they appear in the text, so the list below pins
    // the writer's order exactly.
    const json doc = json::parse(text);
    std::vector<std::string> names;
    for (auto it = doc.begin(); it != doc.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"valid",
                                               "parserexperimental",
                                               "typeid",
                                               "parsertype",
                                               "nfctype",
                                               "nfctypeid",
                                               "lines",
                                               "line-0",
                                               "line-1",
                                               "charperline",
                                               "charcount",
                                               "rawinput",
                                               "wascorrected",
                                               "correctedinput",
                                               "docidcode",
                                               "docidname",
                                               "refugeedoccode",
                                               "refugeedocname",
                                               "refugeedocdesc",
                                               "rawparts",
                                               "checkdigits",
                                               "status",
                                               "data",
                                               "notes",
                                               "checks",
                                               "overallstateid",
                                               "overallstateint",
                                               "details"}));
    EXPECT_EQ(doc["typeid"], 4);
    EXPECT_EQ(doc["nfctype"], 1);
    // The raw input comes back with a newline added at the end, even though kMRVA has none.
    EXPECT_EQ(doc["rawinput"], kMRVA + "\n");
    // Among the data members only age may be an integer; every other value must be of another
    // type.
    for (const auto& [key, value] : doc["data"].items())
        EXPECT_EQ(value.is_number_integer(), key == "age") << key;
}

// Each parameter is switched by its number through SetParam and set back before the next one is
// tried. This way each check sees only its own change.
TEST_F(LintaraIcao, ParametersReachTheParsers)
{
    // usecorrector (2): the letter O in the number is repaired.
    std::string misread = kTD3;
    misread[45 + 5] = 'O';
    json doc = parse(misread);
    // With the corrector at its default (off), the O is kept as read.
    EXPECT_EQ(doc["wascorrected"], false);
    EXPECT_EQ(doc["data"]["documentnumber"], "L8989O2C3");
    ASSERT_EQ(L->SetParam(2, 1), 0);
    doc = parse(misread);
    EXPECT_EQ(doc["wascorrected"], true);
    EXPECT_EQ(doc["data"]["documentnumber"], "L898902C3");
    EXPECT_EQ(doc["status"]["kmrz"], "L898902C3674081221204159");
    // ... and the long number keeps its "<".
    doc = parse(kTD1Long);
    EXPECT_EQ(doc["wascorrected"], false);
    EXPECT_EQ(doc["status"]["kmrz"], "D23145890734934071279507122");
    ASSERT_EQ(L->SetParam(2, 0), 0);

    // ignorefillernonzero (1): a "<" as the birth date's check digit.
    std::string filler = kTD3;
    filler[45 + 19] = '<';
    // By default a filler counts as a valid check digit; with parameter 1 off it does not.
    EXPECT_EQ(parse(filler)["status"]["kmrzok"], true);
    ASSERT_EQ(L->SetParam(1, 0), 0);
    EXPECT_EQ(parse(filler)["status"]["kmrzok"], false);
    ASSERT_EQ(L->SetParam(1, 1), 0);

    // enableexperimental (3) off, as the chip library sets it: an Aruban
    // licence is read as a TD1 card, a Polish registration by none.
    ASSERT_EQ(L->SetParam(3, 0), 0);
    // 90 characters with no breaks, read as three lines of 30.
    const std::string aruba = padded("D<ABW1234567", 30) + std::string(60, '<');
    doc = parse(aruba);
    EXPECT_EQ(doc["parsertype"], "TD1");
    EXPECT_EQ(doc["parserexperimental"], false);
    // 2x38 with no breaks: no parser takes it while experimental parsers are off.
    doc = parse(padded("DRPOL", 38) + padded("ABC", 38), 8);
    EXPECT_EQ(doc["errorcode"], 400);
    EXPECT_EQ(doc["errormsg"], "No suitable parser available");

    // On: the Aruban licence reaches its own (experimental) parser.
    ASSERT_EQ(L->SetParam(3, 1), 0);
    doc = parse(aruba);
    // The experimental Aruban parser answers with type UNKNOWN and an invalid result, where the
    // TD1 parser answered before.
    EXPECT_EQ(doc["parsertype"], "UNKNOWN");
    EXPECT_EQ(doc["parserexperimental"], true);
    EXPECT_EQ(doc["valid"], false);
}

TEST_F(LintaraIcao, SixtyCharactersAndUnknownBirthDates)
{
    // Two lines of 30 cut from a passport: no parser takes them, and the
    // library does not pad them to a passport zone.
    const std::string sixty = kTD3.substr(0, 30) + kTD3.substr(45, 30);
    json doc = parse(sixty, 8);
    EXPECT_EQ(doc["errorcode"], 400);
    EXPECT_EQ(doc["valid"], false);

    // No whole-number age for a birth date that is unknown.
    TD3Fields f;
    f.birth = "000000";
    doc = parse(makeTD3(f));
    EXPECT_EQ(doc["data"]["birthdate"], "00-00-0000");
    EXPECT_FALSE(doc["data"].contains("age"));
    f.birth = "<<<<<<";
    EXPECT_FALSE(parse(makeTD3(f))["data"].contains("age"));
    // Year and month known, day unknown: an age can still be given. The zone runs from 1985-01 to
    // the fixed 2026-06 and gives 41. The check digit of 8501<< is (8·7+5·3+0+1·7) mod 10 = 8,
    // which appears in kmrz.
    f.birth = "8501<<";
    doc = parse(makeTD3(f));
    EXPECT_EQ(doc["data"]["age"], 41);
    EXPECT_EQ(doc["status"]["kmrz"], "L898902C368501<<81204159");
    EXPECT_EQ(doc["status"]["cdsok"], true);
}

}  // namespace
}  // namespace icao
