// The experimental parsers (vehicle registrations, Australian visa, Aruban
// licence) built straight from their classes, and every national and
// experimental parser on arbitrary texts of the shapes it accepts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mrz_parsing/AUSVisaParser.h"
#include "mrz_parsing/DLABWParser.h"
#include "mrz_parsing/ID2x34SVKParser.h"
#include "mrz_parsing/TD2FraParser.h"
#include "mrz_parsing/VehicleRegFRAParser.h"
#include "mrz_parsing/VehicleRegPOLParser.h"
#include "mrz_parsing/VehicleRegPOLParser2x38.h"
#include "mrz_parsing/VehicleRegPOLParser3x38.h"
#include "national_samples.h"
#include "national_test_support.h"

using namespace lintara;

namespace national {
namespace {

using Ids = std::vector<std::string>;

// Where line two starts in a two-line sample of 44 characters: 44 characters plus one newline.
constexpr size_t kLine2Of44 = 45;

class VehicleRegistration : public NationalTest {};
class AustralianVisa : public NationalTest {};
class ArubanLicence : public NationalTest {};
class ParserRobustness : public NationalTest {};

TEST_F(VehicleRegistration, FrenchResultDocument)
{
    // The parser class is built directly, without the handler, so the experimental setting plays
    // no part in this result.
    const Parsed p = parseWith<lintara::TVehicleRegFRAParser>(kVehicleFra);
    const json& doc = p.doc;
    EXPECT_EQ(doc["valid"], true);
    EXPECT_EQ(doc["typeid"], 13);
    EXPECT_EQ(doc["parsertype"], "VEHICLE_FRA");
    EXPECT_EQ(doc["nfctype"], 0);
    EXPECT_EQ(doc["nfctypeid"], "NFC_UNKNOWN");
    EXPECT_EQ(doc["docidcode"], "C-R-VEHICLE_FRA");
    EXPECT_EQ(doc["docidname"], "Vehicle Registration (French)");

    const json expectedData = {
        {"documentcode", "C"},
        {"documentsubcode", "R"},
        {"issuercode", "FRA"},
        {"issuername", "France (FRA)"},
        {"registrationnumber", "AB123CD"},
        {"vinnumber", "VF1AAAAA123456789"},
        {"registrationdate", "15-01-2020"},
        {"nationaltypecode", "M10ABC"},
        {"nationalsizecode", "1234"},
        {"makerbrand", "Renault"},
        {"model", "Clio"},
        {"documentnumber", "12345678901"},
    };
    EXPECT_EQ(doc["data"], expectedData);
    // Comparing the member-name lists fixes the order of the keys, not only their set and values.
    EXPECT_EQ(memberNames(doc["data"]), memberNames(expectedData));

    // Each field followed by its check digit: AB123CD+0, VF1AAAAA123456789+4, 200115+9 (15-01-2020
    // as YYMMDD) and 12345678901+0, giving 8+18+7+12 = 45 characters. Nothing needed fixing, so
    // the read and corrected forms are the same.
    const std::string composite = "AB123CD0VF1AAAAA12345678942001159123456789010";
    EXPECT_EQ(doc["status"]["cdsok"], true);
    EXPECT_EQ(doc["status"]["kmrzok"], true);
    EXPECT_EQ(doc["status"]["kmrz"], composite);
    EXPECT_EQ(doc["status"]["kmrzfixed"], composite);
    EXPECT_EQ(checkDigitIds(doc), (Ids{"regnum", "vin", "regdate", "docnum", "comp"}));
    EXPECT_EQ(checkDigit(doc, "comp")["data"], composite);
    EXPECT_EQ(failedCheckDigits(doc), Ids{});
    EXPECT_EQ(rawPart(doc, "nationalcategorycode"), "M10ABC");
    // The composite's own check digit, 2, is kept as a raw part and is not part of the composite
    // text.
    EXPECT_EQ(rawPart(doc, "cd_composite"), "2");
    // Only the check-digit item: a registration has no expiry.
    ASSERT_EQ(doc["checks"].size(), 1u);
    EXPECT_EQ(doc["overallstateid"], "SUCCESS");
}

TEST_F(VehicleRegistration, FrenchCheckDigitFaults)
{
    struct Case {
        const char* name;
        size_t pos;
        Ids failed;
    };
    // The four field check digits are part of the composite text.
    const Case cases[] = {
        {"registration number", 12, {"regnum", "comp"}},
        {"VIN", 30, {"vin", "comp"}},
        {"registration date", 37, {"regdate", "comp"}},
        {"document number", kLine2Of44 + 42, {"docnum", "comp"}},
        {"composite", kLine2Of44 + 43, {"comp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Swapping to '1' if the character is '0' and to '0' otherwise always changes it, so
        // exactly one digit goes wrong.
        const char wrong = kVehicleFra[c.pos] == '0' ? '1' : '0';
        const Parsed p = parseWith<lintara::TVehicleRegFRAParser>(withChar(kVehicleFra, c.pos, wrong));
        EXPECT_EQ(failedCheckDigits(p.doc), c.failed);
        EXPECT_EQ(p.doc["status"]["cdsok"], false);
        EXPECT_EQ(p.doc["status"]["kmrzok"], false);
        // A single failed digit is enough to fail the whole document.
        EXPECT_EQ(p.doc["overallstateid"], "FAILED");
    }
}

// Both Polish layouts give only the header fields, with no check digits, an empty key and a note.
// The document is valid yet its overall state is FAILED.
TEST_F(VehicleRegistration, PolishHeaderOnly)
{
    struct Case {
        std::string text;
        const char* parsertype;
        const char* docidname;
        int typeid_;
    };
    const Case cases[] = {
        {kVehiclePol2, "VEHICLE_POL_2x38", "Vehicle Registration (Polish v1)", 15},
        {kVehiclePol3, "VEHICLE_POL_3x38", "Vehicle Registration (Polish v2)", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parsertype);
        auto data = lintara::TMrzData::fromRawString(c.text);
        // The builder picks the layout by line count: two lines give the 2x38 parser and three
        // give the 3x38.
        std::unique_ptr<lintara::TMrzBaseParser> parser = lintara::buildVehicleRegPOLParser(*data);
        ASSERT_TRUE(parser);
        const json doc = parser->asJson();
        EXPECT_EQ(doc["valid"], true);
        EXPECT_EQ(doc["parsertype"], c.parsertype);
        EXPECT_EQ(doc["typeid"], c.typeid_);
        EXPECT_EQ(doc["nfctypeid"], "NFC_UNKNOWN");
        EXPECT_EQ(doc["docidcode"], std::string("D-R-") + c.parsertype);
        EXPECT_EQ(doc["docidname"], c.docidname);
        EXPECT_EQ(doc["data"], (json{{"documentcode", "D"},
                                     {"documentsubcode", "R"},
                                     {"issuercode", "POL"},
                                     {"issuername", "Poland (POL)"}}));
        EXPECT_EQ(doc["status"]["cdsok"], false);
        EXPECT_EQ(doc["status"]["kmrzok"], false);
        EXPECT_EQ(doc["status"]["kmrz"], "");
        EXPECT_EQ(doc["status"]["kmrzfixed"], "");
        EXPECT_TRUE(doc["checkdigits"].empty());
        EXPECT_EQ(doc["notes"], json::array({"Parser not fully implemented yet"}));
        EXPECT_EQ(doc["overallstateid"], "FAILED");
    }

    // Another line count has no Polish layout.
    auto one = lintara::TMrzData::fromItems({fill("DRPOL", 38)});
    // A single line of the same prefix has no layout, so the builder returns null rather than a
    // parser.
    EXPECT_EQ(lintara::buildVehicleRegPOLParser(*one), nullptr);
}

TEST_F(AustralianVisa, ResultDocument)
{
    const Parsed p = parseWith<lintara::TAUSVisaParser>(kAusVisa);
    const json& doc = p.doc;
    EXPECT_EQ(doc["valid"], true);
    EXPECT_EQ(doc["typeid"], 18);
    EXPECT_EQ(doc["parsertype"], "AUS_VISA");
    EXPECT_EQ(doc["nfctypeid"], "NFC_UNKNOWN");
    EXPECT_EQ(doc["docidcode"], "V-#-AUS_VISA");
    EXPECT_EQ(doc["docidname"], "Australian Visa");

    const json expectedData = {
        {"documentcode", "V"},
        {"documentsubcode", "#"},
        {"visanumber", "123<56789012"},
        {"numerofpersons", 2},
        {"firstname", "John"},
        {"lastname", "Smith"},
        {"passportnumber", "PA1234567"},
        {"nationalitycode", "AUS"},
        {"nationalityname", "Australia (AUS)"},
        {"dateofbirth", "01-01-1980"},
        {"gendercode", "M"},
        {"gendername", "Male"},
        {"classes", "TU"},
    };
    EXPECT_EQ(doc["data"], expectedData);
    EXPECT_EQ(memberNames(doc["data"]), memberNames(expectedData));

    // No check digits and no chip key.
    EXPECT_TRUE(doc["checkdigits"].empty());
    // With no check digits to fail, cdsok and kmrzok are both true while the key stays empty, and
    // the overall state is SUCCESS.
    EXPECT_EQ(doc["status"]["cdsok"], true);
    EXPECT_EQ(doc["status"]["kmrzok"], true);
    EXPECT_EQ(doc["status"]["kmrz"], "");
    EXPECT_EQ(doc["overallstateid"], "SUCCESS");
    EXPECT_EQ(rawPart(doc, "names"), "SMITH<<JOHN<<<<<<<<<<<<<<<<<<<");
}

TEST_F(AustralianVisa, PersonCountNamesAndNationality)
{
    struct Case {
        const char* name;
        char persons;
        std::string names;
        std::string nationality;  // four characters
        int numerofpersons;
        const char* lastname;
        const char* firstname;
        const char* nationalitycode;
        const char* nationalityname;
    };
    const Case cases[] = {
        {"one person", '1', "SMITH<<JOHN", "AUS<", 1, "Smith", "John", "AUS", "Australia (AUS)"},
        {"no count", '<', "SMITH<<JOHN", "AUS<", 0, "Smith", "John", "AUS", "Australia (AUS)"},
        {"no given names", '9', "VAN<DER<BERG", "NLD<", 9, "Van Der Berg", "", "NLD",
         "Netherlands, the (NLD)"},
        {"three given names", '2', "SMITH<<JOHN<PAUL<GEORGE", "GBR<", 2, "Smith", "John Paul George", "GBR",
         "United Kingdom - Citizen (GBR)"},
        // Germany as written in zones: looked up with its fillers.
        {"Germany", '2', "MULLER<<ANNA", "D<<<", 2, "Muller", "Anna", "D", "Germany (alt) (D<<)"},
        {"unknown code", '2', "SMITH<<JOHN", "UTO<", 2, "Smith", "John", "UTO", "UTO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line1 = kAusVisa.substr(0, 44);
        // A single-character count column, so the cases use the digits 1, 2 and 9 and the filler.
        line1[13] = c.persons;
        line1.replace(14, 30, fill(c.names, 30));
        std::string line2 = kAusVisa.substr(kLine2Of44);
        line2.replace(14, 4, c.nationality);
        const Parsed p = parseWith<lintara::TAUSVisaParser>(lines({line1, line2}));
        const json& data = p.doc["data"];
        EXPECT_EQ(data["numerofpersons"], c.numerofpersons);
        EXPECT_EQ(data["lastname"], c.lastname);
        EXPECT_EQ(data["firstname"], c.firstname);
        EXPECT_EQ(data["nationalitycode"], c.nationalitycode);
        EXPECT_EQ(data["nationalityname"], c.nationalityname);
    }
}

TEST_F(AustralianVisa, BirthDateIsTextOnly)
{
    std::string text = kAusVisa;
    // Columns 18 to 23 of line two hold the birth date as YYMMDD. Day 31 of month 02 cannot be
    // read, so the text falls back to zeros, a note records the raw text, and no age or birth date
    // field is added.
    text.replace(kLine2Of44 + 18, 6, "800231");  // no 31 February
    const Parsed p = parseWith<lintara::TAUSVisaParser>(text);
    EXPECT_EQ(p.doc["data"]["dateofbirth"], "00-00-0000");
    EXPECT_EQ(p.doc["notes"], json::array({"Date Parse Error: 800231, dob: True"}));
    EXPECT_FALSE(p.doc["data"].contains("age"));
    EXPECT_FALSE(p.doc["data"].contains("birthdate"));
}

// The Aruban parser accepts the text but reads nothing. The code, subcode and type are empty, so
// docidcode comes out as "" + "-" + "" + "-" + "UNKNOWN".
TEST_F(ArubanLicence, RecognisedNotRead)
{
    const Parsed p = parseWith<lintara::TDLABWParser>(kArubaLicence);
    const json& doc = p.doc;
    EXPECT_EQ(doc["valid"], false);
    EXPECT_EQ(doc["typeid"], 0);
    EXPECT_EQ(doc["parsertype"], "UNKNOWN");
    EXPECT_EQ(doc["nfctypeid"], "NFC_UNKNOWN");
    EXPECT_EQ(doc["docidcode"], "--UNKNOWN");
    EXPECT_EQ(doc["docidname"], "");
    EXPECT_EQ(doc["data"], (json{{"documentcode", ""}, {"documentsubcode", ""}}));
    EXPECT_TRUE(doc["rawparts"].empty());
    EXPECT_TRUE(doc["checkdigits"].empty());
    EXPECT_EQ(doc["status"]["cdsok"], false);
    EXPECT_EQ(doc["status"]["kmrz"], "");
    // The only check is the check-digit one, and it fails because there are no digits.
    ASSERT_EQ(doc["checks"].size(), 1u);
    EXPECT_EQ(doc["checks"][0]["uid"], "check-digits");
    EXPECT_EQ(doc["checks"][0]["state"], "FAILED");
    EXPECT_EQ(doc["overallstateid"], "FAILED");
    EXPECT_EQ(doc["overallstateint"], 0);
}

// Arbitrary texts of each accepted shape, with the corrector off and on,
// give a result document and never an error: the registry hands a parser
// any such text. A "7" is frequent so the sex codes meet the corrector.
TEST_F(ParserRobustness, ArbitraryTextsOfTheAcceptedShapes)
{
    using Builder = std::unique_ptr<lintara::TMrzBaseParser> (*)(TMrzData&);
    // One entry per accepted shape: the header prefix, the number of lines, the characters per
    // line, and how to build the parser.
    struct Shape {
        const char* name;
        const char* prefix;
        int lines;
        int chars;
        Builder build;
    };
    // A template lambda: make.operator()<P>() returns a lambda with no captures, which converts to
    // the Builder function pointer, giving one builder per parser class.
    const auto make = []<class P>() -> Builder {
        return [](TMrzData& d) -> std::unique_ptr<TMrzBaseParser> { return std::make_unique<P>(d); };
    };
    // The Polish entries use the library's builder, because it picks the class from the line
    // count.
    const Shape shapes[] = {
        {"French card", "IDFRA", 2, 36, make.operator()<lintara::TTD2FraParser>()},
        {"Slovak card", "I<SVK", 2, 34, make.operator()<lintara::TID2x34SVKParser>()},
        {"French registration", "CRFRA", 2, 44, make.operator()<lintara::TVehicleRegFRAParser>()},
        {"Polish registration", "DRPOL", 2, 38, &lintara::buildVehicleRegPOLParser},
        {"Polish registration", "DRPOL", 3, 38, &lintara::buildVehicleRegPOLParser},
        {"Australian visa", "V123<", 2, 44, make.operator()<lintara::TAUSVisaParser>()},
        {"Aruban licence", "D<ABW", 3, 29, make.operator()<lintara::TDLABWParser>()},
        {"Aruban licence", "D<ABW", 3, 33, make.operator()<lintara::TDLABWParser>()},
    };
    // Of 43 symbols, four are fillers and four are '7' (one digit plus three more), so fillers and
    // sevens come up often. The seed is fixed, so a failing text can be reproduced from the trace.
    const std::string alphabet = "<<<<0123456789777ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937 rng(20260615);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (const Shape& s : shapes) {
        for (bool corrector : {false, true}) {
            // The same texts run with the global corrector off and then on.
            lintara::mrzParams().usecorrector = corrector;
            for (int round = 0; round < 200; ++round) {
                std::vector<std::string> items;
                for (int l = 0; l < s.lines; ++l) {
                    std::string line(static_cast<size_t>(s.chars), '<');
                    for (char& c : line) c = alphabet[pick(rng)];
                    // Only the first five characters are fixed, so each text carries the header
                    // its parser expects.
                    if (l == 0) line.replace(0, 5, s.prefix);
                    items.push_back(line);
                }
                SCOPED_TRACE(testing::Message()
                             << s.name << (corrector ? " corrected " : " ") << lines(items));
                auto data = lintara::TMrzData::fromItems(items);
                // The test needs data that is accepted, so every failure below lies in the parser.
                ASSERT_TRUE(data->isOK());
                std::unique_ptr<lintara::TMrzBaseParser> parser;
                ASSERT_NO_THROW(parser = s.build(*data));
                ASSERT_TRUE(parser);
                // postParse is called here by hand, as the handler would call it before asking for
                // the document.
                ASSERT_NO_THROW(parser->postParse());
                json doc;
                ASSERT_NO_THROW(doc = parser->asJson());
                // Whatever the content, the document reports the number of lines it was given.
                EXPECT_EQ(doc["lines"], s.lines);
                // The text form of the document must build without an error as well.
                ASSERT_NO_THROW((void)parser->asJsonText());
            }
        }
    }
}

}  // namespace
}  // namespace national
