// The French and Slovak identity-card parsers: fields, check digits, the key
// MRZ text and the result document, built straight from their classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mrz_parsing/ID2x34SVKParser.h"
#include "mrz_parsing/TD2FraParser.h"
#include "national_samples.h"
#include "national_test_support.h"

namespace national {
namespace {

using Ids = std::vector<std::string>;

// Offsets of line 2 in the joined sample texts.
constexpr size_t kFraLine2 = 37;
constexpr size_t kSvkLine2 = 35;

class FrenchCard : public NationalTest {};
class SlovakCard : public NationalTest {};

TEST_F(FrenchCard, ResultDocument)
{
    const Parsed p = parseWith<lintara::TTD2FraParser>(kFraCard);
    const json& doc = p.doc;
    EXPECT_EQ(doc["valid"], true);
    EXPECT_EQ(doc["parserexperimental"], false);
    EXPECT_EQ(doc["typeid"], 9);
    EXPECT_EQ(doc["parsertype"], "FRA_NIC");
    EXPECT_EQ(doc["nfctype"], 1);
    EXPECT_EQ(doc["nfctypeid"], "NFC_ICAO");
    EXPECT_EQ(doc["charperline"], 36);
    EXPECT_EQ(doc["docidcode"], "I-D-FRA_NIC");
    EXPECT_EQ(doc["docidname"], "French National Identity Card");
    EXPECT_EQ(doc["refugeedoccode"], "N/A");

    const json& data = doc["data"];
    EXPECT_EQ(data["documentcode"], "I");
    EXPECT_EQ(data["documentsubcode"], "D");
    EXPECT_EQ(data["issuercode"], "FRA");
    EXPECT_EQ(data["issuername"], "France (FRA)");
    EXPECT_EQ(data["nationalitycode"], "FRA");
    EXPECT_EQ(data["nationalityname"], "France (FRA)");
    EXPECT_EQ(data["documentnumber"], "070675123456");
    EXPECT_EQ(data["optional1"], "751047");
    EXPECT_EQ(data["optional2"], "");
    EXPECT_EQ(data["personalnumber"], "75104");
    // The parts of the surname are joined; the given names keep one blank.
    EXPECT_EQ(data["lastname"], "Dupontmartin");
    EXPECT_EQ(data["firstname"], "Jean Pierre");
    EXPECT_EQ(data["initials"], "J.P.");
    EXPECT_EQ(data["gendercode"], "M");
    EXPECT_EQ(data["gendername"], "Male");
    EXPECT_EQ(data["birthdate"], "15-03-1980");
    EXPECT_EQ(data["age"], 46);
    // No expiry date in this zone: it reads as today.
    EXPECT_EQ(data["expirationdate"], "15-06-2026");
    // Year and month of issue; the day is today's.
    EXPECT_EQ(data["issuedate"], "15-06-2007");
    EXPECT_EQ(data["issuedepartment"], "75");
    EXPECT_EQ(data["composite"],
              "IDFRADUPONT<MARTIN<<<<<<<<<<<<751047"
              "0706751234564JEAN<<PIERRE<<8003155M");
    const Ids names = memberNames(data);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(Ids(names.end() - 3, names.end()), (Ids{"issuedate", "issuedepartment", "composite"}));

    EXPECT_EQ(doc["status"]["cdsok"], true);
    EXPECT_EQ(doc["status"]["kmrzok"], true);
    EXPECT_EQ(doc["status"]["kmrz"], "07067512345648003155");
    EXPECT_EQ(doc["status"]["kmrzfixed"], "07067512345648003155");

    EXPECT_EQ(checkDigitIds(doc), (Ids{"docnum", "dob", "comp", "persnum"}));
    EXPECT_EQ(failedCheckDigits(doc), Ids{});
    EXPECT_EQ(rawPartIds(doc),
              (Ids{"code", "subcode", "issue", "lastname", "opt1", "issuedate", "issuedep", "docnum",
                   "dc_docnum", "firstname", "dob", "dc_dob", "sex", "comp", "dc_comp"}));
    // Both composite parts share an id: line 1, read last, is the one kept.
    EXPECT_EQ(rawPart(doc, "comp"), "IDFRADUPONT<MARTIN<<<<<<<<<<<<751047");

    // Every check digit is right, yet the card never passes the expiry check.
    EXPECT_EQ(checkItem(doc, "check-digits")["state"], "SUCCESS");
    EXPECT_EQ(checkItem(doc, "doc-valid-period")["state"], "FAILED");
    EXPECT_EQ(doc["overallstateid"], "FAILED");
    EXPECT_EQ(doc["details"][1]["subtitle"], "French National Identity Card (2x36)");
}

// The check digit over both lines counts every character as printed, the
// fillers at the end of line 1 included; cleaning them off first would
// shift the weights of line 2 and fail genuine cards.
TEST_F(FrenchCard, CompositeCoversBothLinesAsPrinted)
{
    struct Case {
        const char* name;
        std::string text;
        const char* kmrz;
        Ids checkdigits;
        const char* birthdate;
    };
    const Case cases[] = {
        {"with an administrative code",
         kFraCard,
         "07067512345648003155",
         {"docnum", "dob", "comp", "persnum"},
         "15-03-1980"},
        {"without an administrative code",
         kFraCardNoCode,
         "12039200421710205148",
         {"docnum", "dob", "comp"},
         "14-05-2002"},
        {"published specimen", kFraSpecimen, "88069231028586512068", {"docnum", "dob", "comp"}, "06-12-1965"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parseWith<lintara::TTD2FraParser>(c.text);
        EXPECT_EQ(checkDigitIds(p.doc), c.checkdigits);
        EXPECT_EQ(failedCheckDigits(p.doc), Ids{});
        EXPECT_EQ(p.doc["status"]["cdsok"], true);
        EXPECT_EQ(p.doc["status"]["kmrz"], c.kmrz);
        EXPECT_EQ(p.doc["data"]["birthdate"], c.birthdate);
        const std::string printed = p.data->GetLine(0) + p.data->GetLine(1).substr(0, 35);
        EXPECT_EQ(checkDigit(p.doc, "comp")["data"], printed);
    }
}

TEST_F(FrenchCard, CheckDigitFaults)
{
    struct Case {
        const char* name;
        std::string text;
        Ids failed;
        bool cdsok;
        bool kmrzok;
    };
    // Each changed check digit is part of the composite data as well,
    // except the composite's own.
    const Case cases[] = {
        {"document number", withChar(kFraCard, kFraLine2 + 12, '0'), {"docnum", "comp"}, false, false},
        {"birth date", withChar(kFraCard, kFraLine2 + 33, '0'), {"dob", "comp"}, false, false},
        {"composite", withChar(kFraCard, kFraLine2 + 35, '0'), {"comp"}, false, true},
        // A wrong personal-number check digit is recorded and not required
        // (the composite digit fits the changed line 1).
        {"personal number",
         withChar(withChar(kFraCard, 35, '2'), kFraLine2 + 35, '4'),
         {"persnum"},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parseWith<lintara::TTD2FraParser>(c.text);
        EXPECT_EQ(failedCheckDigits(p.doc), c.failed);
        EXPECT_EQ(p.doc["status"]["cdsok"], c.cdsok);
        EXPECT_EQ(p.doc["status"]["kmrzok"], c.kmrzok);
        EXPECT_EQ(checkItem(p.doc, "check-digits")["stateint"], c.cdsok ? 1 : 0);
    }

    // The key with fix recomputes the check digits that were read wrong.
    const Parsed p = parseWith<lintara::TTD2FraParser>(withChar(kFraCard, kFraLine2 + 33, '0'));
    EXPECT_EQ(p.doc["status"]["kmrz"], "07067512345648003150");
    EXPECT_EQ(p.doc["status"]["kmrzfixed"], "07067512345648003155");
}

TEST_F(FrenchCard, IssueDateOnADayTheIssueMonthLacks)
{
    fixToday(2026, 5, 31);  // June has no 31st
    const Parsed p = parseWith<lintara::TTD2FraParser>(kFraCard);
    EXPECT_EQ(p.doc["data"]["issuedate"], "00-00-0000");
    EXPECT_EQ(p.doc["notes"], json::array({"Date Parse Error: 0706, dob: False"}));
    EXPECT_EQ(p.doc["data"]["age"], 46);
}

// With the corrector on, a sex code read as "7" becomes ">", which lies
// outside the MRZ alphabet and sits inside the composite data: the
// composite check fails and the card still parses.
TEST_F(FrenchCard, CorrectedSexCodeFailsTheCompositeInsteadOfTheParse)
{
    lintara::mrzParams().usecorrector = true;
    const Parsed clean = parseWith<lintara::TTD2FraParser>(kFraCard);
    EXPECT_EQ(clean.doc["wascorrected"], false);
    EXPECT_EQ(clean.doc["status"]["cdsok"], true);

    const Parsed p = parseWith<lintara::TTD2FraParser>(withChar(kFraCard, kFraLine2 + 34, '7'));
    EXPECT_EQ(p.doc["wascorrected"], true);
    EXPECT_EQ(p.doc["data"]["gendercode"], ">");
    EXPECT_EQ(checkDigit(p.doc, "comp")["calc"], "*");
    EXPECT_EQ(failedCheckDigits(p.doc), Ids{"comp"});
    EXPECT_EQ(p.doc["status"]["cdsok"], false);
    EXPECT_EQ(p.doc["status"]["kmrzok"], true);
}

TEST_F(SlovakCard, ResultDocument)
{
    const Parsed p = parseWith<lintara::TID2x34SVKParser>(kSvkCard);
    const json& doc = p.doc;
    EXPECT_EQ(doc["valid"], true);
    EXPECT_EQ(doc["typeid"], 11);
    EXPECT_EQ(doc["parsertype"], "SVK_2x34");
    EXPECT_EQ(doc["nfctype"], 1);
    EXPECT_EQ(doc["nfctypeid"], "NFC_ICAO");
    EXPECT_EQ(doc["charperline"], 34);
    EXPECT_EQ(doc["docidcode"], "I-<-SVK_2x34");
    EXPECT_EQ(doc["docidname"], "Identity Card");

    const json& data = doc["data"];
    EXPECT_EQ(data["issuercode"], "SVK");
    EXPECT_EQ(data["issuername"], "Slovakia (SVK)");
    EXPECT_EQ(data["nationalitycode"], "SVK");
    EXPECT_EQ(data["documentnumber"], "AB1234567");
    EXPECT_EQ(data["lastname"], "Novak");
    EXPECT_EQ(data["firstname"], "Jan");
    EXPECT_EQ(data["gendercode"], "M");
    EXPECT_EQ(data["birthdate"], "01-01-1980");
    EXPECT_EQ(data["age"], 46);
    EXPECT_EQ(data["expirationdate"], "01-01-2030");
    EXPECT_EQ(data["optional1"], "");
    // The card's own four-character number replaces the ICAO one.
    EXPECT_EQ(data["personalnumber"], "1234");
    EXPECT_EQ(data["composite"], "AB12345671SVK8001014M300101912344");
    const Ids names = memberNames(data);
    EXPECT_EQ(names.back(), "composite");
    EXPECT_EQ(std::count(names.begin(), names.end(), "issuername"), 1);

    EXPECT_EQ(doc["status"]["cdsok"], true);
    EXPECT_EQ(doc["status"]["kmrzok"], true);
    EXPECT_EQ(doc["status"]["kmrz"], "AB1234567180010143001019");
    EXPECT_EQ(doc["status"]["kmrzfixed"], "AB1234567180010143001019");
    EXPECT_EQ(checkDigitIds(doc), (Ids{"docnum", "dob", "exp", "pers", "comp"}));
    EXPECT_EQ(failedCheckDigits(doc), Ids{});
    EXPECT_EQ(rawPartIds(doc), (Ids{"code", "subcode", "issuer", "name", "docnum", "cd_docnum", "nat", "dob",
                                    "cd_dob", "sex", "exp", "cd_exp", "pers", "cd_pers", "comp", "cd_comp"}));
    EXPECT_EQ(checkItem(doc, "doc-valid-period")["state"], "SUCCESS");
    EXPECT_EQ(doc["overallstateid"], "SUCCESS");
    EXPECT_TRUE(doc["notes"].empty());
}

TEST_F(SlovakCard, CheckDigitFaults)
{
    struct Case {
        const char* name;
        size_t pos;  // in line 2
        Ids failed;
        bool kmrzok;
    };
    // Every check digit but the composite's lies inside the composite data.
    const Case cases[] = {
        {"document number", 9, {"docnum", "comp"}, false},
        {"birth date", 19, {"dob", "comp"}, false},
        {"expiry date", 27, {"exp", "comp"}, false},
        {"personal number", 32, {"pers", "comp"}, true},
        {"composite", 33, {"comp"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = kSvkCard;
        const char wrong = text[kSvkLine2 + c.pos] == '0' ? '1' : '0';
        const Parsed p = parseWith<lintara::TID2x34SVKParser>(withChar(text, kSvkLine2 + c.pos, wrong));
        EXPECT_EQ(failedCheckDigits(p.doc), c.failed);
        EXPECT_EQ(p.doc["status"]["cdsok"], false);
        EXPECT_EQ(p.doc["status"]["kmrzok"], c.kmrzok);
        EXPECT_EQ(p.doc["overallstateid"], "FAILED");
    }
}

TEST_F(SlovakCard, CorrectedSexCodeFailsTheCompositeInsteadOfTheParse)
{
    lintara::mrzParams().usecorrector = true;
    const Parsed p = parseWith<lintara::TID2x34SVKParser>(withChar(kSvkCard, kSvkLine2 + 20, '7'));
    EXPECT_EQ(p.doc["data"]["gendercode"], ">");
    EXPECT_EQ(checkDigit(p.doc, "comp")["calc"], "*");
    EXPECT_EQ(failedCheckDigits(p.doc), Ids{"comp"});
    EXPECT_EQ(p.doc["status"]["kmrzok"], true);
}

// The key text keeps a date's fillers as written, like the ICAO key.
TEST_F(SlovakCard, BirthDayWrittenAsFillers)
{
    std::string text = kSvkCard;
    text.replace(kSvkLine2 + 13, 7, "8001<<3");
    const Parsed p = parseWith<lintara::TID2x34SVKParser>(text);
    EXPECT_EQ(p.doc["status"]["kmrz"], "AB123456718001<<33001019");
    EXPECT_EQ(checkDigit(p.doc, "dob")["match"], true);
    EXPECT_EQ(p.doc["data"]["age"], 46);
}

}  // namespace
}  // namespace national
