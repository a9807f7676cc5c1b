// The registry's choice for the national and experimental documents: the
// identity cards are always read by their own parsers; the experimental
// formats only while experimental parsers are on, and otherwise by the
// parser the order of the registry gives (or by none).
#include <gtest/gtest.h>

#include <string>

#include "national_samples.h"
#include "national_test_support.h"

namespace national {
namespace {

class NationalRegistry : public NationalTest {};

std::string joined(std::string text)
{
    std::erase(text, '\n');
    return text;
}

TEST_F(NationalRegistry, ChoiceWithExperimentalParsersOffAndOn)
{
    struct Case {
        const char* name;
        std::string text;
        const char* whenOff;  // parser type, "" for none
        const char* whenOn;
    };
    const Case cases[] = {
        {"French card", kFraCard, "FRA_NIC", "FRA_NIC"},
        {"French specimen", kFraSpecimen, "FRA_NIC", "FRA_NIC"},
        {"2x36 of another issuer", lines({fill("IDBEL", 36), fill("", 36)}), "TD2", "TD2"},
        {"Slovak card", kSvkCard, "SVK_2x34", "SVK_2x34"},
        {"2x34 of another issuer", lines({fill("I<CZE", 34), fill("", 34)}), "", ""},
        {"French registration", kVehicleFra, "TD3", "VEHICLE_FRA"},
        {"Australian visa", kAusVisa, "TD3", "AUS_VISA"},
        {"Polish registration, two lines", kVehiclePol2, "", "VEHICLE_POL_2x38"},
        {"Polish registration, three lines", kVehiclePol3, "", "VEHICLE_POL_3x38"},
        {"Aruban licence 3x30", kArubaLicence, "TD1", "UNKNOWN"},
        {"Aruban licence 3x29", lines({fill("D<ABW", 29), fill("", 29), fill("", 29)}), "", "UNKNOWN"},
        {"Aruban licence 3x33", lines({fill("D<ABW", 33), fill("", 33), fill("", 33)}), "", "UNKNOWN"},
    };
    for (const Case& c : cases) {
        for (bool experimentalOn : {false, true}) {
            for (const std::string& text : {c.text, joined(c.text)}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (experimentalOn ? ", experimental on: " : ": ") << text);
                lintara::mrzParams().enableexperimental = experimentalOn;
                const Parsed p = parseText(text);
                const std::string expected = experimentalOn ? c.whenOn : c.whenOff;
                if (expected.empty()) {
                    EXPECT_FALSE(p);
                    continue;
                }
                ASSERT_TRUE(p);
                EXPECT_EQ(p.doc["parsertype"], expected);
                // Only the experimental formats come from flagged providers.
                const bool flagged = experimentalOn && std::string(c.whenOn) != c.whenOff;
                EXPECT_EQ(p.doc["parserexperimental"], flagged);
                EXPECT_EQ(p.parser->isExperimental(), flagged);
            }
        }
    }
}

}  // namespace
}  // namespace national
