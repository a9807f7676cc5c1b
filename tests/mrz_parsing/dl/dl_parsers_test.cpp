// The EU and Swiss driving-licence parsers, each class run directly on its
// text: fields, check digits, the key text, the licence-number trials of the
// French and Irish parsers, the expiry check, and the corrector on and off.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dl_test_support.h"
#include "mrz_parsing/DLCHEParser.h"
#include "mrz_parsing/EDLFRAParser.h"
#include "mrz_parsing/EDLIRLParser.h"
#include "mrz_parsing/EDLNLDParser.h"
#include "mrz_parsing/EDLParser.h"

namespace dl {
namespace {

using Ids = std::vector<std::string>;
using ParseFn = Parsed (*)(const std::string&);

// Texts checked by hand against the ICAO 9303 check-digit rule.
const std::string kBelgian = "D1BELABC1234567890<<<<<<<<<<<0";
const std::string kDutch = "D1NLD11234567890ABCDEFGHIJKLM5";
const std::string kFrench = "D1FRA1230AB4504300101DUPONT<<9";
const std::string kIrish = "D<MURPHY<<<<<<IRL<123456789<<7";
const std::string kSwiss1 = "FACHE305142128097<<800126<<<<<";
const std::string kSwiss2 = "MARCHAND<<FABIENNE<<<<<<<<<<<<";
const std::string kSwiss = kSwiss1 + "\n" + kSwiss2;

TEST(DlSamples, HandCheckedTextsAgreeWithTheBuilders)
{
    EXPECT_EQ(withComposite(kBelgian.substr(0, 29)), kBelgian);
    EXPECT_EQ(withComposite(kDutch.substr(0, 29)), kDutch);
    EXPECT_EQ(frenchLine("1230AB450", "300101", "DUPONT"), kFrench);
    EXPECT_EQ(irishLine("MURPHY", "123456789"), kIrish);
}

// ---------------------------------------------------------------------------
// One representative text per parser

struct Representative {
    const char* name;
    ParseFn parse;
    std::string text;
    const char* parsertype;
    int typeId;
    int nfcType;
    const char* nfcTypeId;
    const char* docidcode;
    const char* docidname;
    const char* kmrz;
    Ids checkdigits;
    Ids rawparts;
    json data;
};

TEST_F(DlTest, EachParserReadsItsRepresentativeText)
{
    const Ids licenceParts = {"code", "subcode", "comp", "cd_comp", "key"};
    const auto with = [&](Ids more) {
        Ids ids = licenceParts;
        ids.insert(ids.end(), more.begin(), more.end());
        return ids;
    };
    const Representative cases[] = {
        {"generic EU licence",
         &parseWith<lintara::TEDLParser>,
         kBelgian,
         "EUDL",
         5,
         2,
         "NFC_EDL",
         "D-1-EUDL",
         "Generic Base Drivers License",
         "1BELABC1234567890",
         {"comp"},
         licenceParts,
         {{"documentcode", "D"}, {"documentsubcode", "1"}, {"composite", "D1BELABC1234567890"}}},
        {"Dutch licence",
         &parseWith<lintara::TEDLNLDParser>,
         kDutch,
         "EUDL_NLD",
         6,
         2,
         "NFC_EDL",
         "D-1-EUDL_NLD",
         "Dutch Drivers License",
         "1NLD11234567890ABCDEFGHIJKLM",
         {"comp"},
         with({"docnum", "bap", "issue"}),
         {{"documentcode", "D"},
          {"documentsubcode", "1"},
          {"composite", "D1NLD11234567890ABCDEFGHIJKLM"},
          {"issuercode", "NLD"},
          {"issuername", "Netherlands, the (NLD)"},
          {"documentnumber", "1234567890"},
          {"versionid", "1"}}},
        {"French licence",
         &parseWith<lintara::TEDLFRAParser>,
         kFrench,
         "EUDL_FRA",
         7,
         2,
         "NFC_EDL",
         "D-1-EUDL_FRA",
         "French Drivers License",
         "1FRA1230AB4504300101DUPONT",
         {"comp", "compsmall"},
         with({"issuer", "docnum", "comp_small", "cd_comp_small", "exp", "lastname"}),
         {{"documentcode", "D"},
          {"documentsubcode", "1"},
          {"composite", "D1FRA1230AB4504300101DUPONT"},
          {"issuercode", "FRA"},
          {"issuername", "France (FRA)"},
          {"documentnumber", "1230AB450"},
          {"compositesmall", "D1FRA1230AB450"},
          {"expirationdate", "01-01-2030"},
          {"lastname", "Dupont"}}},
        {"Irish licence",
         &parseWith<lintara::TEDLIRLParser>,
         kIrish,
         "EUDL_IRL",
         8,
         2,
         "NFC_EDL",
         "D-<-EUDL_IRL",
         "Irish Drivers License",
         "<MURPHY<<<<<<IRL<123456789",
         {},
         with({"nationality", "docnum", "lastname", "place1", "place2"}),
         {{"documentcode", "D"},
          {"documentsubcode", "<"},
          {"composite", "D<MURPHY<<<<<<IRL<123456789"},
          {"issuercode", "IRL"},
          {"issuername", "Ireland (IRL)"},
          {"documentnumber", "123456789"},
          {"lastname", "Murphy"},
          {"nationalitycode", "IRL"},
          {"nationalityname", "Ireland (IRL)"}}},
        {"Swiss licence",
         &parseWith<lintara::TDLCHEParser>,
         kSwiss,
         "DL_CHE",
         17,
         0,
         "NFC_UNKNOWN",
         "F-A-DL_CHE",
         "Swiss Drivers License",
         "",
         {},
         {"doctype", "issuer", "pincode", "versionnum", "birthdate", "rawname"},
         {{"documentcode", "F"},
          {"documentsubcode", "A"},
          {"issuercode", "CHE"},
          {"issuername", "Switzerland (CHE)"},
          {"pin", "305142128"},
          {"version", "097"},
          {"birthdate", "26-01-1980"},
          {"firstname", "Fabienne"},
          {"lastname", "Marchand"}}},
    };
    for (const Representative& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = c.parse(c.text);
        const json& doc = p.doc;
        EXPECT_EQ(doc["valid"], true);
        EXPECT_EQ(doc["parsertype"], c.parsertype);
        EXPECT_EQ(doc["typeid"], c.typeId);
        EXPECT_EQ(doc["nfctype"], c.nfcType);
        EXPECT_EQ(doc["nfctypeid"], c.nfcTypeId);
        EXPECT_EQ(doc["docidcode"], c.docidcode);
        EXPECT_EQ(doc["docidname"], c.docidname);
        EXPECT_EQ(doc["charperline"], 30);
        EXPECT_EQ(doc["line-0"], c.text.substr(0, 30));
        EXPECT_EQ(doc["wascorrected"], false);
        EXPECT_EQ(doc["correctedinput"], "");
        EXPECT_EQ(doc["refugeedoccode"], "N/A");
        EXPECT_EQ(doc["status"]["cdsok"], true);
        EXPECT_EQ(doc["status"]["kmrzok"], true);
        EXPECT_EQ(doc["status"]["kmrz"], c.kmrz);
        EXPECT_EQ(doc["status"]["kmrzfixed"], c.kmrz);
        EXPECT_EQ(checkDigitIds(doc), c.checkdigits);
        for (const auto& cd : doc["checkdigits"]) EXPECT_EQ(cd["match"], true) << cd.dump();
        EXPECT_EQ(rawPartIds(doc), c.rawparts);
        // The same members (no "age" anywhere), whatever their order.
        EXPECT_EQ(nlohmann::json(doc["data"]), nlohmann::json(c.data)) << doc["data"].dump(1);
        EXPECT_TRUE(doc["notes"].empty()) << doc["notes"].dump();
        EXPECT_EQ(doc["overallstateid"], "SUCCESS");
        EXPECT_EQ(doc["overallstateint"], 1);
    }
}

// The key part is characters 2 to 29 with trailing fillers removed (which
// leaves the composite check digit as it is), for the key as read and fixed.
TEST_F(DlTest, KeyPartDropsTrailingFillersOnly)
{
    const std::string line = withComposite(padded("D1BEL<AB<<12", 29));
    const Parsed p = parseWith<lintara::TEDLParser>(line);
    EXPECT_EQ(p.doc["status"]["kmrz"], "1BEL<AB<<12");
    EXPECT_EQ(p.doc["status"]["kmrzfixed"], "1BEL<AB<<12");
    EXPECT_EQ(p.doc["data"]["composite"], "D1BEL<AB<<12");
    EXPECT_EQ(p.doc["status"]["cdsok"], true);
    // A composite check digit that does not fit: the key is not assumed good.
    const Parsed bad = parseWith<lintara::TEDLParser>(
        misread(line, 29, line[29] == '9' ? '0' : static_cast<char>(line[29] + 1)));
    EXPECT_EQ(bad.doc["status"]["cdsok"], false);
    EXPECT_EQ(bad.doc["status"]["kmrzok"], false);
    EXPECT_EQ(bad.doc["status"]["kmrz"], "1BEL<AB<<12");
    EXPECT_EQ(bad.doc["overallstateid"], "FAILED");
    // Only the Swiss and the French licences add to the base check item.
    EXPECT_EQ(bad.doc["checks"].size(), 1u);
}

TEST_F(DlTest, DutchLicenceNumberTestJoinsTheCompositeCheck)
{
    struct Case {
        const char* number;
        bool cdsok;
    };
    const Case cases[] = {
        {"1234567890", true},   // 1+...+9 = 45, 45 mod 9 = 0
        {"1234567891", false},  // last digit 1 is not 0
        {"5000000005", true},   // 5 mod 9 = 5
        {"0000000000", false},  // zero is no number
        {"12345678<<", false},  // fillers are no digits: 1234567, sum 28 mod 9 = 1, not 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const Parsed p = parseWith<lintara::TEDLNLDParser>(
            withComposite("D1NLD1" + std::string(c.number) + "ABCDEFGHIJKLM"));
        EXPECT_EQ(p.doc["status"]["cdsok"], c.cdsok);
        // The composite itself matches, and the key counts as good either way.
        EXPECT_EQ(checkDigitRecord(p.doc, "comp")["match"], true);
        EXPECT_EQ(p.doc["status"]["kmrzok"], true);
        EXPECT_EQ(checkItem(p.doc, "check-digits")["state"], c.cdsok ? "SUCCESS" : "FAILED");
    }
}

// ---------------------------------------------------------------------------
// French and Irish licence-number trials (always on, never "corrected")

// A digit that is neither a nor b.
char otherDigit(char a, char b)
{
    for (char d = '0'; d <= '9'; ++d)
        if (d != a && d != b) return d;
    return '0';
}

struct NumberTrial {
    const char* name;
    std::string line;      // as scanned
    std::string expected;  // line-0 after parsing
    const char* documentnumber;
    bool cdsok;
};

void expectTrial(const NumberTrial& c, const Parsed& p, bool french)
{
    const json& doc = p.doc;
    EXPECT_EQ(doc["line-0"], c.expected);
    EXPECT_EQ(doc["line-0"].get<std::string>().size(), 30u);
    EXPECT_EQ(doc["data"]["documentnumber"], c.documentnumber);
    EXPECT_EQ(doc["status"]["cdsok"], c.cdsok);
    EXPECT_EQ(doc["rawinput"], c.line + "\n");
    // The trial never marks the parser corrected.
    EXPECT_EQ(doc["wascorrected"], false);
    EXPECT_EQ(doc["correctedinput"], "");
    // The key and the composite follow the line as it now stands.
    EXPECT_EQ(doc["status"]["kmrz"], lintara::TMrzBaseParser::cleanPart(c.expected.substr(1, 28)));
    EXPECT_EQ(doc["data"]["composite"], lintara::TMrzBaseParser::cleanPart(c.expected.substr(0, 29)));
    if (french) {
        EXPECT_EQ(doc["data"]["compositesmall"],
                  lintara::TMrzBaseParser::cleanPart(c.expected.substr(0, 14)));
    }
}

TEST_F(DlTest, FrenchNumberMisreadWithOIsCorrectedWhenTheShortCheckThenFits)
{
    const std::string good = frenchLine("1230AB450", "300101", "DUPONT");
    const std::string shortNumber = frenchLine("AB120", "300101", "DUPONT");
    const std::string unfit = "D1FRA123OAB45O";
    const char unfitCheck = otherDigit(checkDigit(unfit), checkDigit("D1FRA1230AB450"));
    const std::string unfitLine = frenchLine("123OAB45O", "300101", "DUPONT", unfitCheck);
    const std::string shortUnfit = frenchLine("AB12O", "300101", "DUPONT",
                                              otherDigit(checkDigit("D1FRAAB12O"), checkDigit("D1FRAAB120")));
    const std::string genuineO = frenchLine("12O4AB450", "300101", "DUPONT");
    const char wrong = otherDigit(good[14], good[14]);
    const std::string wrongShort = frenchLine("1230AB450", "300101", "DUPONT", wrong);

    const NumberTrial cases[] = {
        {"O for 0, the trial fits", misread(good, 8, 'O'), good, "1230AB450", true},
        // The number ends in fillers: the trial must keep the line's length
        // and every part after the number in place.
        {"O for 0 in a number ending in fillers", misread(shortNumber, 9, 'O'), shortNumber, "AB120", true},
        {"no trial fits: kept as read", unfitLine, unfitLine, "123OAB45O", false},
        {"no trial fits, number ending in fillers", shortUnfit, shortUnfit, "AB12O", false},
        {"an O that already fits stays", genuineO, genuineO, "12O4AB450", true},
        {"wrong short check digit, nothing to try", wrongShort, wrongShort, "1230AB450", false},
    };
    for (bool corrector : {false, true}) {
        lintara::mrzParams().usecorrector = corrector;
        for (const NumberTrial& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (corrector ? ", corrector on" : ""));
            Parsed p;
            ASSERT_NO_THROW(p = parseWith<lintara::TEDLFRAParser>(c.line));
            expectTrial(c, p, true);
            // The composite of the whole line matches in every case; the short
            // composite only where cdsok says so.
            EXPECT_EQ(checkDigitRecord(p.doc, "comp")["match"], true);
            EXPECT_EQ(checkDigitRecord(p.doc, "compsmall")["match"], c.cdsok);
            EXPECT_EQ(checkDigitRecord(p.doc, "compsmall")["data"], p.doc["data"]["compositesmall"]);
            EXPECT_EQ(checkDigitIds(p.doc), (Ids{"comp", "compsmall"}));
        }
    }
}

TEST_F(DlTest, IrishNumberMisreadWithOIsCorrectedWhenTheCompositeThenFits)
{
    // Letters O outside the number stay: only the number is tried.
    const std::string good = irishLine("OBRIEN", "123406789");
    const std::string shortNumber = irishLine("OBRIEN", "12045");
    const std::string unfitData = "D<OBRIEN<<<<<<IRL<1234O6789<<";
    const std::string unfitLine =
        irishLine("OBRIEN", "1234O6789", otherDigit(checkDigit(unfitData), checkDigit(good.substr(0, 29))));
    const std::string shortUnfitData = "D<OBRIEN<<<<<<IRL<12O45<<<<<<";
    const std::string shortUnfit = irishLine(
        "OBRIEN", "12O45", otherDigit(checkDigit(shortUnfitData), checkDigit(shortNumber.substr(0, 29))));

    const NumberTrial cases[] = {
        {"O for 0, the trial fits", misread(good, 22, 'O'), good, "123406789", true},
        {"O for 0 in a number ending in fillers", misread(shortNumber, 20, 'O'), shortNumber, "12045", true},
        // Irish licences count as correct whatever the composite says.
        {"no trial fits: kept as read", unfitLine, unfitLine, "1234O6789", true},
        {"no trial fits, number ending in fillers", shortUnfit, shortUnfit, "12O45", true},
    };
    for (bool corrector : {false, true}) {
        lintara::mrzParams().usecorrector = corrector;
        for (const NumberTrial& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (corrector ? ", corrector on" : ""));
            Parsed p;
            ASSERT_NO_THROW(p = parseWith<lintara::TEDLIRLParser>(c.line));
            expectTrial(c, p, false);
            EXPECT_TRUE(p.doc["checkdigits"].empty());
            EXPECT_EQ(p.doc["status"]["kmrzok"], true);
            EXPECT_EQ(p.doc["data"]["lastname"], "Obrien");
        }
    }
}

// ---------------------------------------------------------------------------
// Dates

TEST_F(DlTest, FrenchExpiryCheckFailsFromTheExpiryDayOn)
{
    struct Case {
        const char* expiry;
        int year, month, day;  // today
        const char* state;
        const char* text;
        bool note;
    };
    const Case cases[] = {
        {"260615", 2026, 6, 14, "SUCCESS", "15-06-2026", false},
        {"260615", 2026, 6, 15, "FAILED", "15-06-2026", false},
        {"260615", 2026, 6, 16, "FAILED", "15-06-2026", false},
        {"450101", 2026, 6, 15, "SUCCESS", "01-01-2045", false},
        {"460101", 2026, 6, 15, "FAILED", "01-01-1946", false},  // beyond 19 years ahead: last century
        {"261331", 2026, 6, 15, "FAILED", "00-00-0000", true},   // no calendar date
        {"000000", 2026, 6, 15, "FAILED", "00-00-0000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expiry << " on " << c.year << "-" << c.month << "-" << c.day);
        fixToday(c.year, c.month, c.day);
        const Parsed p = parseWith<lintara::TEDLFRAParser>(frenchLine("1230AB450", c.expiry, "DUPONT"));
        const json item = checkItem(p.doc, "doc-valid-period");
        ASSERT_FALSE(item.is_null());
        EXPECT_EQ(item["state"], c.state);
        EXPECT_EQ(item["stateint"], std::string(c.state) == "SUCCESS" ? 1 : 0);
        EXPECT_EQ(item["title"], "Document Expiration");
        EXPECT_EQ(p.doc["checks"][0]["uid"], "check-digits");
        EXPECT_EQ(p.doc["data"]["expirationdate"], c.text);
        EXPECT_EQ(p.doc["overallstateid"], c.state);
        // The check digits are fine; only the period decides.
        EXPECT_EQ(p.doc["status"]["cdsok"], true);
        const json notes = c.note
                               ? json::array({std::string("Date Parse Error: ") + c.expiry + ", dob: False"})
                               : json::array();
        EXPECT_EQ(p.doc["notes"], notes);
    }
}

TEST_F(DlTest, SwissLicenceFields)
{
    struct Case {
        const char* name;
        std::string line1, line2;
        json data;  // members to compare
        json notes;
    };
    const Case cases[] = {
        {"birth date in the current year is this century",
         padded("FACHE123456789001<<260101", 30),
         padded("MULLER<<HANS<PETER", 30),
         {{"birthdate", "01-01-2026"}, {"firstname", "Hans Peter"}, {"lastname", "Muller"}},
         json::array()},
        {"birth date later this year stays in this century",
         padded("FACHE123456789001<<261231", 30),
         padded("MULLER<<HANS", 30),
         {{"birthdate", "31-12-2026"}},
         json::array()},
        {"birth date next year is last century",
         padded("FACHE123456789001<<270101", 30),
         padded("MULLER<<HANS", 30),
         {{"birthdate", "01-01-1927"}},
         json::array()},
        {"no calendar date",
         padded("FACHE123456789001<<800231", 30),
         padded("MULLER<<HANS", 30),
         {{"birthdate", "00-00-0000"}},
         json::array({"Date Parse Error: 800231, dob: True"})},
        {"a name without a double filler is all surname",
         padded("FACHE123456789001<<800126", 30),
         padded("VON<ARX", 30),
         {{"firstname", ""}, {"lastname", "Von Arx"}},
         json::array()},
        {"the issuer is looked up as written",
         padded("FAD<<123456789001<<800126", 30),
         padded("MULLER<<HANS", 30),
         {{"issuercode", "D"}, {"issuername", "Germany (alt) (D<<)"}},
         json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parseWith<lintara::TDLCHEParser>(c.line1 + "\n" + c.line2);
        for (auto it = c.data.begin(); it != c.data.end(); ++it)
            EXPECT_EQ(p.doc["data"][it.key()], it.value()) << it.key();
        EXPECT_FALSE(p.doc["data"].contains("age"));
        EXPECT_EQ(p.doc["notes"], c.notes);
        EXPECT_EQ(p.doc["status"]["kmrz"], "");
        EXPECT_EQ(p.doc["status"]["cdsok"], true);
        EXPECT_EQ(p.doc["checks"].size(), 1u);
        EXPECT_EQ(p.doc["overallstateid"], "SUCCESS");
    }
}

// ---------------------------------------------------------------------------
// The corrector

struct CorrectorCase {
    const char* name;
    ParseFn parse;
    std::string text;
    json off;  // JSON pointer -> value with usecorrector off
    json on;   // the same with it on
};

TEST_F(DlTest, CorrectorOffKeepsTheTextAndOnRepairsItConsistently)
{
    const std::string dutchS = misread(kDutch, 29, 'S');  // a 5 read as S
    // (Two letters O for zeros in the date and a zero for the O of the name:
    // chosen so that the composite does not fit by chance.)
    const std::string frenchRead = kFrench.substr(0, 15) + "30O1O1" + "DUP0NT" + kFrench.substr(27);
    const std::string irishTrue = irishLine("OBRIEN", "123456789");
    const std::string irishRead = misread(irishTrue, 2, '0');
    const std::string swissPin = misread(kSwiss1, 6, 'O');
    const std::string swissName = misread(kSwiss2, 13, '1');
    const std::string fillerCheck = kBelgian.substr(0, 29) + "<";

    const CorrectorCase cases[] = {
        {"composite check digit read as a letter",
         &parseWith<lintara::TEDLNLDParser>,
         dutchS,
         {{"/line-0", dutchS},
          {"/wascorrected", false},
          {"/status/cdsok", false},
          {"/checkdigits/0/read", "S"},
          {"/checkdigits/0/calc", "*"}},
         {{"/line-0", kDutch},
          {"/wascorrected", true},
          {"/correctedinput", kDutch + "\n"},
          {"/rawinput", dutchS + "\n"},
          {"/status/cdsok", true},
          {"/checkdigits/0/read", "5"}}},
        // Corrections after the composite was read still reach the composite
        // check and the key.
        {"French expiry and surname misread",
         &parseWith<lintara::TEDLFRAParser>,
         frenchRead,
         {{"/line-0", frenchRead},
          {"/wascorrected", false},
          {"/status/cdsok", false},
          {"/status/kmrz", frenchRead.substr(1, 26)},
          {"/data/lastname", "Dup0nt"}},
         {{"/line-0", kFrench},
          {"/wascorrected", true},
          {"/correctedinput", kFrench + "\n"},
          {"/status/cdsok", true},
          {"/status/kmrz", "1FRA1230AB4504300101DUPONT"},
          {"/data/composite", "D1FRA1230AB4504300101DUPONT"},
          {"/data/expirationdate", "01-01-2030"},
          {"/data/lastname", "Dupont"},
          {"/checkdigits/0/id", "comp"},
          {"/checkdigits/0/match", true},
          {"/checkdigits/1/id", "compsmall"}}},
        {"Irish surname misread",
         &parseWith<lintara::TEDLIRLParser>,
         irishRead,
         {{"/line-0", irishRead},
          {"/wascorrected", false},
          {"/status/kmrz", "<0BRIEN<<<<<<IRL<123456789"},
          {"/data/lastname", "0brien"}},
         {{"/line-0", irishTrue},
          {"/wascorrected", true},
          {"/status/kmrz", "<OBRIEN<<<<<<IRL<123456789"},
          {"/data/composite", "D<OBRIEN<<<<<<IRL<123456789"},
          {"/data/lastname", "Obrien"},
          {"/checkdigits", json::array()}}},
        {"Swiss PIN and name misread",
         &parseWith<lintara::TDLCHEParser>,
         swissPin + "\n" + swissName,
         {{"/line-0", swissPin},
          {"/line-1", swissName},
          {"/wascorrected", false},
          {"/data/pin", "3O5142128"},
          {"/data/firstname", "Fab1enne"}},
         {{"/line-0", kSwiss1},
          {"/line-1", kSwiss2},
          {"/wascorrected", true},
          {"/correctedinput", kSwiss + "\n"},
          {"/data/pin", "305142128"},
          {"/data/firstname", "Fabienne"}}},
        // A filler in the check-digit position is left as it is.
        {"filler as composite check digit",
         &parseWith<lintara::TEDLParser>,
         fillerCheck,
         {{"/line-0", fillerCheck},
          {"/wascorrected", false},
          {"/status/cdsok", true},
          {"/checkdigits/0/calc", "<"}},
         {{"/line-0", fillerCheck},
          {"/wascorrected", false},
          {"/status/cdsok", true},
          {"/checkdigits/0/calc", "<"}}},
    };
    for (const CorrectorCase& c : cases) {
        for (bool corrector : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (corrector ? ", corrector on" : ", corrector off"));
            lintara::mrzParams().usecorrector = corrector;
            const Parsed p = c.parse(c.text);
            const json& expected = corrector ? c.on : c.off;
            for (auto it = expected.begin(); it != expected.end(); ++it) {
                const json::json_pointer ptr(it.key());
                ASSERT_TRUE(p.doc.contains(ptr)) << it.key();
                EXPECT_EQ(p.doc[ptr], it.value()) << it.key();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Any text a provider admits parses: no exception, the lines keep their
// length, and the document serialises.

TEST_F(DlTest, AnyAdmittedTextParsesWithoutLosingItsShape)
{
    std::mt19937 rng(20260615);
    // Letters O, digits 0 and fillers are what the trials and the cleaning
    // work on: draw them often.
    const std::string alphabet = "OOOO0000<<<<<<<<1234567ABCDEFGHIJKLMNPQRSTUVWXYZ";
    const auto randomText = [&](size_t n) {
        std::string s(n, '<');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    struct Family {
        const char* name;
        ParseFn parse;
        std::string (*make)(const std::string& random60);
    };
    const Family families[] = {
        {"EU", &parseWith<lintara::TEDLParser>,
         [](const std::string& r) { return std::string("D").append(r, 0, 29); }},
        {"NLD", &parseWith<lintara::TEDLNLDParser>,
         [](const std::string& r) { return "D1NLD" + r.substr(0, 25); }},
        {"FRA", &parseWith<lintara::TEDLFRAParser>,
         [](const std::string& r) { return "D1FRA" + r.substr(0, 25); }},
        {"IRL", &parseWith<lintara::TEDLIRLParser>,
         [](const std::string& r) { return "D<" + r.substr(0, 12) + "IRL<" + r.substr(12, 12); }},
        {"CHE", &parseWith<lintara::TDLCHEParser>,
         [](const std::string& r) { return "FA" + r.substr(0, 28) + "\n" + r.substr(28, 30); }},
    };
    for (const Family& f : families) {
        for (bool corrector : {false, true}) {
            lintara::mrzParams().usecorrector = corrector;
            for (int i = 0; i < 150; ++i) {
                const std::string text = f.make(randomText(60));
                SCOPED_TRACE(testing::Message()
                             << f.name << " " << text << (corrector ? " (corrector on)" : ""));
                Parsed p;
                ASSERT_NO_THROW(p = f.parse(text));
                for (int32_t line = 0; line < p.data->LineCount(); ++line)
                    ASSERT_EQ(p.data->GetLine(line).size(), 30u);
                const std::string out = p.parser->asJsonText();
                ASSERT_FALSE(json::parse(out, nullptr, false).is_discarded());
                ASSERT_EQ(p.doc["status"]["kmrzfixed"], p.doc["status"]["kmrz"]);
            }
        }
    }
}

}  // namespace
}  // namespace dl
