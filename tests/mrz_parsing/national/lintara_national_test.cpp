// The national and experimental documents as a host meets them:
// liblintara.so loaded by absolute path, MRZ_Parse and the two-call copy of
// the result, with experimental parsers on and off (off as this system runs
// the library). "Today" is fixed for the whole process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "national_samples.h"
#include "tests/support/lintara_fixture.h"

namespace national {
namespace {

using json = nlohmann::ordered_json;

class LintaraNational : public LintaraDocumentTest {};

// Scanner text: the lines run together, cut by the library by length.
std::string scanned(std::string text)
{
    std::erase(text, '\n');
    return text;
}

TEST_F(LintaraNational, DocumentsWithExperimentalParsersOnAndOff)
{
    struct Outcome {
        const char* parsertype;  // "" for no parser (status 8, error 400)
        const char* nfctypeid;
        const char* kmrz;
        bool hasAge;
    };
    struct Case {
        const char* name;
        std::string text;
        Outcome on;
        Outcome off;
    };
    const Outcome none{"", "", "", false};
    // Read as ICAO documents, the experimental formats hold no year where the
    // birth date would be: no age.
    const Case cases[] = {
        {"French card",
         kFraCard,
         {"FRA_NIC", "NFC_ICAO", "07067512345648003155", true},
         {"FRA_NIC", "NFC_ICAO", "07067512345648003155", true}},
        {"Slovak card",
         kSvkCard,
         {"SVK_2x34", "NFC_ICAO", "AB1234567180010143001019", true},
         {"SVK_2x34", "NFC_ICAO", "AB1234567180010143001019", true}},
        {"French registration",
         kVehicleFra,
         {"VEHICLE_FRA", "NFC_UNKNOWN", "AB123CD0VF1AAAAA12345678942001159123456789010", false},
         {"TD3", "NFC_ICAO", nullptr, false}},
        {"Australian visa",
         kAusVisa,
         {"AUS_VISA", "NFC_UNKNOWN", "", false},
         {"TD3", "NFC_ICAO", nullptr, false}},
        {"Polish registration", kVehiclePol2, {"VEHICLE_POL_2x38", "NFC_UNKNOWN", "", false}, none},
        {"Polish registration, three lines",
         kVehiclePol3,
         {"VEHICLE_POL_3x38", "NFC_UNKNOWN", "", false},
         none},
        {"Aruban licence",
         kArubaLicence,
         {"UNKNOWN", "NFC_UNKNOWN", "", false},
         {"TD1", "NFC_ICAO", nullptr, false}},
    };
    for (const Case& c : cases) {
        for (bool experimentalOn : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (experimentalOn ? ", experimental on" : ", experimental off"));
            ASSERT_EQ(L->SetParam(3, experimentalOn ? 1 : 0), 0);
            const Outcome& o = experimentalOn ? c.on : c.off;
            const std::string type = o.parsertype;
            const json doc = parse(scanned(c.text), type.empty() ? 8 : 0);
            if (type.empty()) {
                EXPECT_EQ(doc["valid"], false);
                EXPECT_EQ(doc["errorcode"], 400);
                EXPECT_EQ(doc["errormsg"], "No suitable parser available");
                continue;
            }
            EXPECT_EQ(doc["parsertype"], type);
            EXPECT_EQ(doc["nfctypeid"], o.nfctypeid);
            EXPECT_EQ(doc["parserexperimental"],
                      experimentalOn && std::string(c.on.parsertype) != c.off.parsertype);
            if (o.kmrz) {
                EXPECT_EQ(doc["status"]["kmrz"], o.kmrz);
            }
            EXPECT_EQ(doc["data"].contains("age"), o.hasAge);
        }
    }
}

TEST_F(LintaraNational, IdentityCardFields)
{
    json doc = parse(scanned(kFraCard), 0);
    EXPECT_EQ(doc["docidname"], "French National Identity Card");
    EXPECT_EQ(doc["data"]["lastname"], "Dupontmartin");
    EXPECT_EQ(doc["data"]["firstname"], "Jean Pierre");
    EXPECT_EQ(doc["data"]["age"], 46);
    EXPECT_EQ(doc["data"]["issuedate"], "15-06-2007");
    EXPECT_EQ(doc["status"]["cdsok"], true);
    EXPECT_EQ(doc["overallstateid"], "FAILED");

    doc = parse(scanned(kSvkCard), 0);
    EXPECT_EQ(doc["data"]["personalnumber"], "1234");
    EXPECT_EQ(doc["status"]["cdsok"], true);
    EXPECT_EQ(doc["status"]["kmrzok"], true);
    EXPECT_EQ(doc["overallstateid"], "SUCCESS");
}

// With the corrector on, a sex code read as "7" turns into ">" inside the
// composite data of both cards: the parse still answers its document.
TEST_F(LintaraNational, CorrectedSexCodeStillParses)
{
    ASSERT_EQ(L->SetParam(2, 1), 0);
    std::string fra = scanned(kFraCard);
    fra[36 + 34] = '7';
    json doc = parse(fra, 0);
    EXPECT_EQ(doc["parsertype"], "FRA_NIC");
    EXPECT_EQ(doc["status"]["cdsok"], false);
    EXPECT_EQ(doc["status"]["kmrzok"], true);

    std::string svk = scanned(kSvkCard);
    svk[34 + 20] = '7';
    doc = parse(svk, 0);
    EXPECT_EQ(doc["parsertype"], "SVK_2x34");
    EXPECT_EQ(doc["status"]["kmrzok"], true);
}

}  // namespace
}  // namespace national
