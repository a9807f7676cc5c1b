// The ICAO travel-document parsers on the published specimens and on
// variants of them: fields, check digits, the key MRZ text, corrections,
// dates and names, and the result document's members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icao_samples.h"
#include "icao_test_support.h"
#include "mrz_parsing/TDParser.h"

namespace icao {
namespace {

using Ids = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Specimens

struct Specimen {
    // Expected results for one specimen: the detected layout and document type, the key MRZ text,
    // the ids of its check digits in record order, and the data members as the result document
    // formats them.
    const char* name;
    std::string text;
    const char* parsertype;
    const char* docidcode;
    const char* docidname;
    const char* documentnumber;
    const char* kmrz;
    // Check-digit ids in the order of the "checkdigits" array; visas list no "comp", and TD1 and
    // TD2 cards list no "persnum".
    Ids checkdigits;
    const char* firstname;
    const char* lastname;
    const char* initials;
    const char* birthdate;
    const char* expirationdate;
    int age;
    // Either the bare code or a table name with the code in brackets: "UTO" has no entry, while
    // "XXX" reads "Unspecified/Unknown (XXX)".
    const char* nationalityname;
    const char* personalnumber;
    const char* optional1;
};

// The two long-number cards fit 12 characters into the number by ending its first part with a
// filler and going on in the optional data, so the continuation "7349" also shows up as
// personalnumber and optional1. The key text is the number, birth date and expiry, each followed
// by its check digit, so it grows with the number's length: "D23145890734" + "9" + "340712" + "7"
// + "950712" + "2".
const Specimen kSpecimens[] = {
    {"TD3 passport",
     kTD3,
     "TD3",
     "P-<-TD3",
     "Passport",
     "L898902C3",
     "L898902C3674081221204159",
     {"docnum", "dob", "exp", "comp", "persnum"},
     "Anna Maria",
     "Eriksson",
     "A.M.",
     "12-08-1974",
     "15-04-2012",
     51,
     "UTO",
     "ZE184226B",
     "ZE184226B<<<<<1"},
    {"TD3 of the BAC example (number with a filler)",
     kTD3BacExample,
     "TD3",
     "P-<-TD3",
     "Passport",
     "L898902C<",
     "L898902C<369080619406236",
     {"docnum", "dob", "exp", "comp", "persnum"},
     "Anna Maria",
     "Eriksson",
     "A.M.",
     "06-08-1969",
     "23-06-1994",
     56,
     "UTO",
     "ZE184226B",
     "ZE184226B<<<<<1"},
    {"MRV-A visa",
     kMRVA,
     "TD3",
     "V-<-TD3",
     "Visa",
     "L8988901C",
     "L8988901C440090789612109",
     {"docnum", "dob", "exp"},
     "Anna Maria",
     "Eriksson",
     "A.M.",
     "07-09-1940",
     "10-12-1996",
     85,
     "Unspecified/Unknown (XXX)",
     "6ZE184226B",
     "6ZE184226B"},
    {"TD1 identity card",
     kTD1,
     "TD1",
     "I-<-TD1",
     "Identity Card",
     "D23145890",
     "D23145890774081221204159",
     {"docnum", "dob", "exp", "comp"},
     "Anna Maria",
     "Eriksson",
     "A.M.",
     "12-08-1974",
     "15-04-2012",
     51,
     "UTO",
     "",
     ""},
    {"TD1 with a long document number",
     kTD1Long,
     "TD1",
     "I-<-TD1",
     "Identity Card",
     "D23145890734",
     "D23145890734934071279507122",
     {"docnum", "dob", "exp", "comp"},
     "Peter John",
     "Stevenson",
     "P.J.",
     "12-07-1934",
     "12-07-1995",
     91,
     "UTO",
     "7349",
     "7349"},
    {"TD2 card",
     kTD2,
     "TD2",
     "I-<-TD2",
     "Identity Card",
     "D23145890",
     "D23145890774081221204159",
     {"docnum", "dob", "exp", "comp"},
     "Anna Maria",
     "Eriksson",
     "A.M.",
     "12-08-1974",
     "15-04-2012",
     51,
     "UTO",
     "",
     ""},
    {"TD2 with a long document number",
     kTD2Long,
     "TD2",
     "I-<-TD2",
     "Identity Card",
     "D23145890734",
     "D23145890734934071279507122",
     {"docnum", "dob", "exp", "comp"},
     "Peter John",
     "Stevenson",
     "P.J.",
     "12-07-1934",
     "12-07-1995",
     91,
     "UTO",
     "7349",
     "7349"},
    {"MRV-B visa",
     kMRVB,
     "TD2",
     "V-<-TD2",
     "Visa",
     "L8988901C",
     "L8988901C440090789612109",
     {"docnum", "dob", "exp"},
     "Anna Maria",
     "Eriksson",
     "A.M.",
     "07-09-1940",
     "10-12-1996",
     85,
     "Unspecified/Unknown (XXX)",
     "",
     ""},
};

TEST_F(IcaoTest, SpecimensParseWithTheirFieldsAndKey)
{
    for (const Specimen& s : kSpecimens) {
        SCOPED_TRACE(s.name);
        // Every specimen is parsed as written, so all check digits match and the corrector leaves
        // the input alone: "wascorrected" is false and "correctedinput" is empty.
        const Parsed p = parseText(s.text);
        ASSERT_TRUE(p);
        const json& doc = p.doc;
        EXPECT_EQ(doc["valid"], true);
        EXPECT_EQ(doc["parserexperimental"], false);
        EXPECT_EQ(doc["parsertype"], s.parsertype);
        EXPECT_EQ(doc["nfctype"], 1);
        EXPECT_EQ(doc["nfctypeid"], "NFC_ICAO");
        EXPECT_EQ(doc["docidcode"], s.docidcode);
        EXPECT_EQ(doc["docidname"], s.docidname);
        EXPECT_EQ(doc["refugeedoccode"], "N/A");
        EXPECT_EQ(doc["wascorrected"], false);
        EXPECT_EQ(doc["correctedinput"], "");
        EXPECT_EQ(doc["notes"], json::array());

        // Both helpers list ids in record order; an empty failure list here goes together with
        // cdsok being true.
        EXPECT_EQ(checkDigitIds(doc), s.checkdigits);
        EXPECT_EQ(failedCheckDigits(doc), Ids{});
        EXPECT_EQ(doc["status"]["cdsok"], true);
        EXPECT_EQ(doc["status"]["kmrzok"], true);
        EXPECT_EQ(doc["status"]["kmrz"], s.kmrz);
        // With no mismatch, the key with recomputed check digits equals the key as read.
        EXPECT_EQ(doc["status"]["kmrzfixed"], s.kmrz);

        const json& d = doc["data"];
        EXPECT_EQ(d["documentnumber"], s.documentnumber);
        EXPECT_EQ(d["firstname"], s.firstname);
        EXPECT_EQ(d["lastname"], s.lastname);
        EXPECT_EQ(d["parsedlastname"], s.lastname);
        EXPECT_EQ(d["parsednameprefix"], "");
        EXPECT_EQ(d["initials"], s.initials);
        EXPECT_EQ(d["birthdate"], s.birthdate);
        EXPECT_EQ(d["expirationdate"], s.expirationdate);
        EXPECT_EQ(d["age"], s.age);
        EXPECT_EQ(d["issuercode"], "UTO");
        EXPECT_EQ(d["issuername"], "UTO");  // not a country of the table
        EXPECT_EQ(d["nationalityname"], s.nationalityname);
        EXPECT_EQ(d["personalnumber"], s.personalnumber);
        EXPECT_EQ(d["optional1"], s.optional1);
        // "bsn" is added only for Dutch numbers, and no specimen here is one.
        EXPECT_FALSE(d.contains("bsn"));

        // Every specimen has expired by now: only the period check fails.
        EXPECT_EQ(checkItem(doc, "check-digits")["state"], "SUCCESS");
        EXPECT_EQ(checkItem(doc, "doc-valid-period")["state"], "FAILED");
        EXPECT_EQ(doc["overallstateid"], "FAILED");
        EXPECT_EQ(doc["overallstateint"], 0);
    }
}

TEST_F(IcaoTest, SpecimenCheckDigitRecords)
{
    const Parsed p = parseText(kTD3);
    ASSERT_TRUE(p);
    // Each record keeps the field as read, the digit read and the digit computed. The TD3
    // composite data joins positions 0-9, 13-19 and 21-42 of the second line: the number, birth
    // date and expiry with their check digits, plus the personal number and its check digit.
    const json expected = json::parse(R"([
        {"id":"docnum","name":"Document Number","data":"L898902C3","read":"6","calc":"6","match":true},
        {"id":"dob","name":"Date of Birth","data":"740812","read":"2","calc":"2","match":true},
        {"id":"exp","name":"Expiration Date","data":"120415","read":"9","calc":"9","match":true},
        {"id":"comp","name":"Composite","data":"L898902C3674081221204159ZE184226B<<<<<1","read":"0","calc":"0","match":true},
        {"id":"persnum","name":"Personal Number","data":"ZE184226B<<<<<","read":"1","calc":"1","match":true}])");
    EXPECT_EQ(p.doc["checkdigits"], expected);

    // The long number: its check digit comes from the optional data.
    const Parsed l = parseText(kTD1Long);
    ASSERT_TRUE(l);
    // For the long number, the record joins the nine characters before the filler with the
    // continuation's leading digits, and "read" is the continuation's last digit, not the filler
    // at position 14.
    EXPECT_EQ(l.doc["checkdigits"][0],
              json::parse(R"({"id":"docnum","name":"Document Number","data":"D23145890734","read":"9",
                              "calc":"9","match":true})"));
    // The TD1 composite data takes the first line from position 5 to its end, filler and
    // continuation included, followed by the second line's birth date, expiry and their check
    // digits.
    EXPECT_EQ(l.doc["checkdigits"][3]["data"], "D23145890<7349<<<<<<<<<<<34071279507122");
}

// ---------------------------------------------------------------------------
// Wrong check digits: each gives its own failed record. Every check digit but
// the composite one is also part of the composite data, so the composite
// fails with it.

TEST_F(IcaoTest, EachWrongCheckDigitFails)
{
    // line and pos give the zero-based place of the digit to change; failed lists the expected
    // failures in record order; keyOk says whether the key survives, which holds when the digit
    // lies outside the number, birth date and expiry.
    struct Case {
        const char* name;
        std::string text;
        int line;
        size_t pos;
        Ids failed;
        bool keyOk;
    };
    const Case cases[] = {
        {"TD3 number", kTD3, 1, 9, {"docnum", "comp"}, false},
        {"TD3 birth", kTD3, 1, 19, {"dob", "comp"}, false},
        {"TD3 expiry", kTD3, 1, 27, {"exp", "comp"}, false},
        {"TD3 personal number", kTD3, 1, 42, {"comp", "persnum"}, true},
        {"TD3 composite", kTD3, 1, 43, {"comp"}, true},
        {"TD1 number", kTD1, 0, 14, {"docnum", "comp"}, false},
        {"TD1 long number", kTD1Long, 0, 18, {"docnum", "comp"}, false},
        {"TD1 birth", kTD1, 1, 6, {"dob", "comp"}, false},
        {"TD1 expiry", kTD1, 1, 14, {"exp", "comp"}, false},
        {"TD1 composite", kTD1, 1, 29, {"comp"}, true},
        {"TD2 number", kTD2, 1, 9, {"docnum", "comp"}, false},
        {"TD2 birth", kTD2, 1, 19, {"dob", "comp"}, false},
        {"TD2 expiry", kTD2, 1, 27, {"exp", "comp"}, false},
        {"TD2 composite", kTD2, 1, 35, {"comp"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        const size_t lineLength = text.find('\n') + 1;
        const size_t at = static_cast<size_t>(c.line) * lineLength + c.pos;
        ASSERT_TRUE(text[at] >= '0' && text[at] <= '9');
        // Adding one modulo 10 always changes the digit, with 9 wrapping to 0, so exactly one
        // check digit breaks.
        text[at] = static_cast<char>('0' + (text[at] - '0' + 1) % 10);

        const Parsed p = parseText(text);
        ASSERT_TRUE(p);
        EXPECT_EQ(failedCheckDigits(p.doc), c.failed);
        EXPECT_EQ(p.doc["status"]["cdsok"], false);
        EXPECT_EQ(p.doc["status"]["kmrzok"], c.keyOk);
        const json check = checkItem(p.doc, "check-digits");
        EXPECT_EQ(check["state"], "FAILED");
        EXPECT_EQ(check["stateint"], 0);
        EXPECT_EQ(check["reason"], "One or more checkdigits are invalid");
        // Only the detail whose uid is the first failed id is checked; the details of other ids
        // are not inspected.
        for (const auto& detail : p.doc["details"]) {
            if (detail["uid"] != c.failed.front()) continue;
            EXPECT_EQ(detail["stateid"], "FAILED");
            EXPECT_EQ(detail["stateint"], 0);
        }
        // The key keeps the digits as read; the fixed key computes them.
        EXPECT_EQ(p.doc["status"]["kmrz"] == p.doc["status"]["kmrzfixed"], c.keyOk);
    }
}

TEST_F(IcaoTest, AFillerInACheckDigitPosition)
{
    // The birth date's check digit written as "<": it counts as correct only
    // while ignorefillernonzero is on; the composite then sees a 0 there.
    std::string text = kTD3;
    // Offset 45 + 19 is the birth date's check digit on TD3's second line.
    text[45 + 19] = '<';
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore);
        lintara::mrzParams().ignorefillernonzero = ignore;
        const Parsed p = parseText(text);
        ASSERT_TRUE(p);
        const json& dob = p.doc["checkdigits"][1];
        EXPECT_EQ(dob["read"], "<");
        // With the setting off, calc holds "*" instead of a computed digit.
        EXPECT_EQ(dob["calc"], ignore ? "<" : "*");
        EXPECT_EQ(dob["match"], ignore);
        EXPECT_EQ(failedCheckDigits(p.doc), (ignore ? Ids{"comp"} : Ids{"dob", "comp"}));
        EXPECT_EQ(p.doc["status"]["kmrzok"], ignore);
        // The key keeps the filler as read in both runs.
        EXPECT_EQ(p.doc["status"]["kmrz"], "L898902C36740812<1204159");
    }
}

// ---------------------------------------------------------------------------
// Visas carry no composite check digit.

TEST_F(IcaoTest, VisasIgnoreTheCompositePosition)
{
    // text is a copy of each visa text, and its last character is rewritten for each of the three
    // values; no character in that position, digit or not, makes a visa fail.
    for (std::string text : {kMRVA, kMRVB}) {
        for (char c : {'<', '3', 'X'}) {
            text.back() = c;
            SCOPED_TRACE(text);
            const Parsed p = parseText(text);
            ASSERT_TRUE(p);
            EXPECT_EQ(checkDigitIds(p.doc), (Ids{"docnum", "dob", "exp"}));
            EXPECT_EQ(p.doc["status"]["cdsok"], true);
            EXPECT_EQ(checkItem(p.doc, "check-digits")["state"], "SUCCESS");
            // The cast yields null, and the test stops, unless the result came from a TTDParser.
            const auto* parser = dynamic_cast<const lintara::TTDParser*>(p.parser.get());
            ASSERT_NE(parser, nullptr);
            EXPECT_TRUE(parser->isVISA);
            EXPECT_EQ(parser->checkDigitComposite, "");
        }
    }
}

// ---------------------------------------------------------------------------
// Dates written with fillers, unknown birth dates, the expiry check.

TEST_F(IcaoTest, DatesWithFillersKeepThemInTheKeyAndTheComposite)
{
    // A birth day and month written as fillers, check digits as ICAO 9303
    // computes them over the fields as written.
    TD3Fields f;
    f.birth = "85<<<<";
    const std::string unknownMonth = makeTD3(f);
    f.birth = "8501<<";
    const std::string unknownDay = makeTD3(f);
    // A filler counts as 0 under the 7-3-1 weights: "8501<<" gives 8x7 + 5x3 + 0x1 + 1x7 + 0x3 +
    // 0x1 = 78, hence the check digit 8 after the birth date.
    EXPECT_EQ(unknownDay.substr(45), "L898902C36UTO8501<<8F1204159ZE184226B<<<<<16");

    struct Case {
        std::string text;
        const char* kmrz;
        const char* birthdate;
        int age;
    };
    // The missing day and month take today's parts, as in parseIcaoDate; the age is still given
    // because the year was read.
    const Case cases[] = {
        {unknownDay, "L898902C368501<<81204159", "15-01-1985", 41},
        {unknownMonth, "L898902C3685<<<<11204159", "15-06-1985", 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmrz);
        const Parsed p = parseText(c.text);
        ASSERT_TRUE(p);
        EXPECT_EQ(failedCheckDigits(p.doc), Ids{});
        EXPECT_EQ(p.doc["status"]["cdsok"], true);
        EXPECT_EQ(p.doc["status"]["kmrz"], c.kmrz);
        EXPECT_EQ(p.doc["status"]["kmrzfixed"], c.kmrz);
        EXPECT_EQ(p.doc["data"]["birthdate"], c.birthdate);
        EXPECT_EQ(p.doc["data"]["age"], c.age);
    }
}

// A year written in fillers gives a birth date taken from today but no age, and so does the
// all-zero text. An impossible date adds its issue to "notes" and also drops the age, while a
// future birth date still gives a negative age.
TEST_F(IcaoTest, AnUnknownBirthDateGivesNoAge)
{
    struct Case {
        const char* birth;
        int day;  // of today, in June 2026 (July for a 31st)
        const char* birthdate;
        bool hasAge;
        int age;
        Ids notes;
    };
    const Case cases[] = {
        {"740812", 15, "12-08-1974", true, 51, {}},
        {"000000", 15, "00-00-0000", false, 0, {}},
        {"<<<<<<", 15, "15-06-2026", false, 0, {}},
        {"<<0101", 15, "01-01-2026", false, 0, {}},
        {"8502<<", 31, "31-02-1985", false, 0, {"ICAO Date Parse Issue: 1985 * 2 * 31"}},
        {"8501<<", 31, "31-01-1985", true, 41, {}},
        {"261231", 15, "31-12-2026", true, -1, {}},
        {"080615", 15, "15-06-2008", true, 18, {}},
        {"080616", 15, "16-06-2008", true, 17, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.birth);
        // June has no 31st, so the cases for the 31st run in July, where "8502<<" reads as 31
        // February.
        fixToday(2026, c.day == 31 ? 7 : 6, c.day);
        TD3Fields f;
        f.birth = c.birth;
        const Parsed p = parseText(makeTD3(f));
        ASSERT_TRUE(p);
        const json& d = p.doc["data"];
        EXPECT_EQ(d["birthdate"], c.birthdate);
        // Without an age the member is left out rather than set to null or zero.
        EXPECT_EQ(d.contains("age"), c.hasAge);
        if (c.hasAge) {
            EXPECT_EQ(d["age"], c.age);
            EXPECT_TRUE(d["age"].is_number_integer());
        }
        EXPECT_EQ(p.doc["notes"], json(c.notes));
    }
}

TEST_F(IcaoTest, TheDocumentIsValidUpToTheDayBeforeItsExpiry)
{
    TD3Fields f;
    // Read as a non-birth date, "30" falls in this century, so the expiry is 1 January 2030.
    f.expiry = "300101";
    const std::string text = makeTD3(f);
    struct Case {
        int y, m, d, hh, mm;
        const char* state;
    };
    // The document is valid through the last minute of the day before expiry and fails from
    // midnight of the expiry day.
    const Case cases[] = {
        {2029, 12, 31, 0, 0, "SUCCESS"},
        {2029, 12, 31, 23, 59, "SUCCESS"},
        {2030, 1, 1, 0, 0, "FAILED"},
        {2030, 1, 1, 12, 0, "FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " " << c.hh << ":" << c.mm);
        fixToday(c.y, c.m, c.d, c.hh, c.mm);
        const Parsed p = parseText(text);
        ASSERT_TRUE(p);
        const json item = checkItem(p.doc, "doc-valid-period");
        // The whole item is compared, so its member order and the empty info and reason are part
        // of what is tested; stateint is 1 for success and 0 for failure.
        EXPECT_EQ(item, json({{"uid", "doc-valid-period"},
                              {"title", "Document Expiration"},
                              {"subtitle", "Check if document has not expired"},
                              {"info", ""},
                              {"reason", ""},
                              {"state", c.state},
                              {"stateint", std::string(c.state) == "SUCCESS" ? 1 : 0}}));
        EXPECT_EQ(p.doc["overallstateid"], c.state);
    }

    // An expiry that is no calendar date always fails.
    f.expiry = "301340";
    fixToday(2026, 6, 15);
    const Parsed bad = parseText(makeTD3(f));
    ASSERT_TRUE(bad);
    EXPECT_EQ(checkItem(bad.doc, "doc-valid-period")["state"], "FAILED");
    EXPECT_EQ(bad.doc["data"]["expirationdate"], "00-00-0000");
}

// ---------------------------------------------------------------------------
// Names, countries, the Dutch personal number

TEST_F(IcaoTest, NamesAndCountries)
{
    // name is the raw MRZ name field; the other string members hold the expected data members.
    struct Case {
        const char* name;
        const char* issuer;
        const char* nationality;
        const char* firstname;
        const char* lastname;
        const char* parsedlastname;
        const char* prefix;
        const char* initials;
        const char* issuername;
        const char* nationalityname;
    };
    // A name without "<<" is all surname, so firstname and initials stay empty. A table prefix is
    // split off only in parsedlastname and parsednameprefix, while lastname keeps it, and "O<NEIL"
    // becomes "O Neil" because no prefix matches. Country names carry the field as written,
    // fillers included, in brackets.
    const Case cases[] = {
        {"ERIKSSON<ANNA", "NLD", "NLD", "", "Eriksson Anna", "Eriksson Anna", "", "",
         "Netherlands, the (NLD)", "Netherlands, the (NLD)"},
        {"VAN<DEN<BERG<<JAN<PIETER", "D<<", "D<<", "Jan Pieter", "Van Den Berg", "Berg", "van den", "J.P.",
         "Germany (alt) (D<<)", "Germany (alt) (D<<)"},
        {"O<NEIL<<MARY", "GBR", "XXB", "Mary", "O Neil", "O Neil", "", "M.", "United Kingdom - Citizen (GBR)",
         "Refugee (XXB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TD3Fields f;
        f.name = c.name;
        f.issuer = c.issuer;
        f.nationality = c.nationality;
        const Parsed p = parseText(makeTD3(f));
        ASSERT_TRUE(p);
        const json& d = p.doc["data"];
        EXPECT_EQ(d["firstname"], c.firstname);
        EXPECT_EQ(d["lastname"], c.lastname);
        EXPECT_EQ(d["parsedlastname"], c.parsedlastname);
        EXPECT_EQ(d["parsednameprefix"], c.prefix);
        EXPECT_EQ(d["initials"], c.initials);
        EXPECT_EQ(d["issuername"], c.issuername);
        EXPECT_EQ(d["nationalityname"], c.nationalityname);
    }
    // The code itself is the field without its trailing fillers.
    TD3Fields f;
    f.issuer = "D<<";
    EXPECT_EQ(parseText(makeTD3(f)).doc["data"]["issuercode"], "D");
}

TEST_F(IcaoTest, DutchPersonalNumber)
{
    // The Dutch specimen's personal number passes the 11-test, so "bsn" is added and optional1
    // repeats the number.
    const Parsed nl = parseText(kTD3Dutch);
    ASSERT_TRUE(nl);
    const json& d = nl.doc["data"];
    EXPECT_EQ(d["bsn"], "999999990");
    EXPECT_EQ(d["optional1"], "999999990");
    EXPECT_EQ(d["personalnumber"], "999999990");
    EXPECT_EQ(d["parsednameprefix"], "de");
    EXPECT_EQ(d["parsedlastname"], "Bruijn");
    EXPECT_EQ(d["lastname"], "De Bruijn");
    EXPECT_EQ(d["firstname"], "Willeke Liselotte");
    EXPECT_EQ(d["age"], 61);
    EXPECT_EQ(nl.doc["status"]["kmrz"], "SPECI2014265031012403096");
    EXPECT_EQ(failedCheckDigits(nl.doc), Ids{});
    // "optional1" keeps its place when it is replaced; "bsn" comes last.
    const auto names = memberNames(d);
    EXPECT_EQ(names[5], "optional1");
    EXPECT_EQ(names.back(), "bsn");

    struct Case {
        const char* issuer;
        const char* personal;
        bool bsn;
    };
    // "bsn" needs both the issuer NLD and a nine-character number that passes the 11-test; where
    // it is left out, optional1 does not equal the personal number.
    const Case cases[] = {
        {"NLD", "999999990", true},
        {"BEL", "999999990", false},  // another issuer, a Dutch nationality
        {"NLD", "999999991", false},  // fails the 11-test
        {"NLD", "12345678", false},   // not nine characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.issuer << " " << c.personal);
        TD3Fields f;
        f.issuer = c.issuer;
        f.nationality = "NLD";
        f.personal = c.personal;
        const Parsed p = parseText(makeTD3(f));
        ASSERT_TRUE(p);
        EXPECT_EQ(p.doc["data"].contains("bsn"), c.bsn);
        EXPECT_EQ(p.doc["data"]["personalnumber"], c.personal);
        EXPECT_EQ(p.doc["data"]["optional1"] == c.personal, c.bsn);
    }
}

// ---------------------------------------------------------------------------
// The corrector

TEST_F(IcaoTest, CorrectorRepairsALetterOInTheDocumentNumber)
{
    // L898902C3 scanned with the letter O for the zero.
    std::string text = kTD3;
    // Offset 45 + 5 is the sixth character of TD3's document number, the zero in L898902C3.
    text[45 + 5] = 'O';
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        lintara::mrzParams().usecorrector = on;
        const Parsed p = parseText(text);
        ASSERT_TRUE(p);
        const json& doc = p.doc;
        // rawinput is the input with one newline appended, whether or not anything was corrected.
        EXPECT_EQ(doc["rawinput"], text + "\n");
        EXPECT_EQ(doc["wascorrected"], on);
        EXPECT_EQ(doc["line-1"], on ? "L898902C36UTO7408122F1204159ZE184226B<<<<<10"
                                    : "L8989O2C36UTO7408122F1204159ZE184226B<<<<<10");
        EXPECT_EQ(doc["correctedinput"], on ? kTD3 + "\n" : "");
        EXPECT_EQ(doc["data"]["documentnumber"], on ? "L898902C3" : "L8989O2C3");
        EXPECT_EQ(doc["status"]["kmrz"], on ? "L898902C3674081221204159" : "L8989O2C3674081221204159");
        // The number's own check digit is verified on the number as read.
        EXPECT_EQ(doc["checkdigits"][0]["data"], "L8989O2C3");
        EXPECT_EQ(doc["checkdigits"][0]["match"], false);
        // With the corrector on, the composite is checked on the corrected line and passes; only
        // the number's own record fails, because it keeps the number as read.
        EXPECT_EQ(failedCheckDigits(doc), (on ? Ids{"docnum"} : Ids{"docnum", "comp"}));
    }
}

TEST_F(IcaoTest, CorrectorKeepsTheFillerOfALongDocumentNumber)
{
    // The filler at position 14 belongs to the long-number layout; the corrector leaves it, and
    // every check digit passes.
    lintara::mrzParams().usecorrector = true;
    for (const std::string& text : {kTD1Long, kTD2Long}) {
        SCOPED_TRACE(text);
        const Parsed p = parseText(text);
        ASSERT_TRUE(p);
        EXPECT_EQ(p.doc["wascorrected"], false);
        EXPECT_EQ(p.doc["data"]["documentnumber"], "D23145890734");
        EXPECT_EQ(p.doc["status"]["kmrz"], "D23145890734934071279507122");
        EXPECT_EQ(failedCheckDigits(p.doc), Ids{});
    }
}

TEST_F(IcaoTest, CorrectorWritesALongNumberBackInPlace)
{
    // D23145890734 read with the letter O in both halves of the number.
    const std::string misread =
        "I<UTOD2314589O<7349<<<<<<<<<<<\n"
        "3407127M9507122UTO<<<<<<<<<<<2\n"
        "STEVENSON<<PETER<JOHN<<<<<<<<<";
    lintara::mrzParams().usecorrector = true;
    const Parsed p = parseText(misread);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.doc["wascorrected"], true);
    // Both O's become zeros in line-0, and the corrected input equals the TD1 long specimen.
    // documentnumber and the number's check record keep the raw text, so that digit fails.
    EXPECT_EQ(p.doc["line-0"], "I<UTOD23145890<7349<<<<<<<<<<<");
    EXPECT_EQ(p.doc["correctedinput"], kTD1Long + "\n");
    EXPECT_EQ(p.doc["rawinput"], misread + "\n");
    // The number's field keeps what was read; the check position its "<".
    EXPECT_EQ(p.doc["data"]["documentnumber"], "D2314589O734");
    EXPECT_EQ(p.doc["checkdigits"][0]["data"], "D2314589O734");
    EXPECT_EQ(failedCheckDigits(p.doc), Ids{"docnum"});
    // The raw part for the number's check digit holds the filler at position 14, not the
    // continuation's last digit.
    for (const auto& part : p.doc["rawparts"])
        if (part["id"] == "cd_docnum") {
            EXPECT_EQ(part["val"], "<");
        }

    // The O in the number's continuation (D23145890704, check digit 0).
    ASSERT_EQ(checkDigit("D23145890704"), '0');
    const Parsed q = parseText(
        "I<UTOD23145890<7O40<<<<<<<<<<<\n"
        "3407127M9507122UTO<<<<<<<<<<<2\n"
        "STEVENSON<<PETER<JOHN<<<<<<<<<");
    ASSERT_TRUE(q);
    EXPECT_EQ(q.doc["line-0"], "I<UTOD23145890<7040<<<<<<<<<<<");
    EXPECT_EQ(q.doc["wascorrected"], true);
    // The number keeps the raw O, while optional1 is taken from the corrected line.
    EXPECT_EQ(q.doc["data"]["documentnumber"], "D231458907O4");
    EXPECT_EQ(q.doc["data"]["optional1"], "7040");
}

// ---------------------------------------------------------------------------
// Member order and types of the result document

TEST_F(IcaoTest, ResultDocumentMembersInOrder)
{
    // lines is the expected line count and rawparts the expected order of raw-part ids for the
    // layout.
    struct Case {
        std::string text;
        int lines;
        Ids rawparts;
    };
    const Case cases[] = {
        {kTD1,
         3,
         {"code", "subcode", "issue", "docnum", "cd_docnum", "opt1", "dob", "cd_dob", "sex", "exp", "cd_exp",
          "nat", "opt2", "cd_comp", "name"}},
        {kTD2,
         2,
         {"code", "subcode", "issue", "docnum", "dc_docnum", "opt1", "dob", "cd_dob", "sex", "exp", "dc_exp",
          "nat", "cd_comp", "name"}},
        {kTD3,
         2,
         {"code", "subcode", "issue", "docnum", "cd_docnum", "opt1", "name", "dob", "cd_dob", "sex", "exp",
          "cd_exp", "nat", "cd_comp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rawparts.back());
        const Parsed p = parseText(c.text);
        ASSERT_TRUE(p);
        const json& doc = p.doc;

        // Fixed members come first, then one "line-N" per line, then the rest; the whole list is
        // compared, so any new or reordered member fails.
        Ids top = {"valid", "parserexperimental", "typeid", "parsertype", "nfctype", "nfctypeid", "lines"};
        for (int i = 0; i < c.lines; ++i) top.push_back("line-" + std::to_string(i));
        for (const char* m :
             {"charperline", "charcount", "rawinput", "wascorrected", "correctedinput", "docidcode",
              "docidname", "refugeedoccode", "refugeedocname", "refugeedocdesc", "rawparts", "checkdigits",
              "status", "data", "notes", "checks", "overallstateid", "overallstateint", "details"})
            top.push_back(m);
        EXPECT_EQ(memberNames(doc), top);

        EXPECT_TRUE(doc["valid"].is_boolean());
        EXPECT_TRUE(doc["typeid"].is_number_integer());
        EXPECT_TRUE(doc["nfctype"].is_number_integer());
        EXPECT_TRUE(doc["lines"].is_number_integer());
        EXPECT_EQ(doc["lines"], c.lines);
        EXPECT_TRUE(doc["charperline"].is_number_integer());
        // charcount equals charperline in every layout tested here.
        EXPECT_EQ(doc["charcount"], doc["charperline"]);
        EXPECT_TRUE(doc["rawinput"].is_string());

        Ids ids;
        for (const auto& part : doc["rawparts"]) {
            // Each raw part, check record and status object must have exactly these members, in
            // this order.
            EXPECT_EQ(memberNames(part), (Ids{"id", "val", "line", "pos", "len"}));
            ids.push_back(part["id"]);
        }
        EXPECT_EQ(ids, c.rawparts);
        for (const auto& cd : doc["checkdigits"])
            EXPECT_EQ(memberNames(cd), (Ids{"id", "name", "data", "read", "calc", "match"}));
        EXPECT_EQ(memberNames(doc["status"]), (Ids{"cdsok", "kmrzok", "kmrz", "kmrzfixed"}));

        const Ids data = {"documentcode",    "documentsubcode", "issuercode",     "issuername",
                          "documentnumber",  "optional1",       "optional2",      "nationalitycode",
                          "nationalityname", "gendercode",      "gendername",     "personalnumber",
                          "firstname",       "lastname",        "parsedlastname", "parsednameprefix",
                          "initials",        "expirationdate",  "birthdate",      "age"};
        EXPECT_EQ(memberNames(doc["data"]), data);
        // age is the only integer member of data; every other member, dates included, is text.
        for (const auto& [key, value] : doc["data"].items())
            EXPECT_EQ(value.is_number_integer(), key == "age") << key;

        Ids checks;
        for (const auto& item : doc["checks"]) {
            EXPECT_EQ(memberNames(item),
                      (Ids{"uid", "title", "subtitle", "info", "reason", "state", "stateint"}));
            checks.push_back(item["uid"]);
        }
        EXPECT_EQ(checks, (Ids{"check-digits", "doc-valid-period"}));
        // The second detail's subtitle is the document name followed by lines x characters per
        // line, for example "Identity Card (3x30)" for TD1.
        EXPECT_EQ(doc["details"][1]["subtitle"], doc["docidname"].get<std::string>() + " (" +
                                                     std::to_string(c.lines) + "x" +
                                                     std::to_string(doc["charperline"].get<int>()) + ")");
    }
}

TEST_F(IcaoTest, RawPartsOfTheTD2Layout)
{
    const Parsed p = parseText(kTD2);
    ASSERT_TRUE(p);
    // Lines and positions are 1-based here, unlike the offsets used to edit texts above. The parts
    // are not listed by position: opt1 at position 29 comes before dob at 14, and the first-line
    // name comes last.
    const json expected = json::parse(R"([
        {"id":"code","val":"I","line":1,"pos":1,"len":1},
        {"id":"subcode","val":"<","line":1,"pos":2,"len":1},
        {"id":"issue","val":"UTO","line":1,"pos":3,"len":3},
        {"id":"docnum","val":"D23145890","line":2,"pos":1,"len":9},
        {"id":"dc_docnum","val":"7","line":2,"pos":10,"len":1},
        {"id":"opt1","val":"<<<<<<<","line":2,"pos":29,"len":7},
        {"id":"dob","val":"740812","line":2,"pos":14,"len":6},
        {"id":"cd_dob","val":"2","line":2,"pos":20,"len":1},
        {"id":"sex","val":"F","line":2,"pos":21,"len":1},
        {"id":"exp","val":"120415","line":2,"pos":22,"len":6},
        {"id":"dc_exp","val":"9","line":2,"pos":28,"len":1},
        {"id":"nat","val":"UTO","line":2,"pos":11,"len":3},
        {"id":"cd_comp","val":"6","line":2,"pos":36,"len":1},
        {"id":"name","val":"ERIKSSON<<ANNA<MARIA<<<<<<<<<<<","line":1,"pos":6,"len":31}])");
    EXPECT_EQ(p.doc["rawparts"], expected);
}

}  // namespace
}  // namespace icao
