/*
 * Checks the document-type table: how findNiceDocType names a document from its MRZ type, code and
 * sub code, the table's rows and Clear, and the residence-type texts looked up by number. For the
 * generic TD1, TD2 and TD3 types, the name comes from the code/sub-code rows, with a per-type
 * default when no row matches. Specific parser types get a fixed name whatever the codes.
 */
#include "mrz_parsing/MrzDocTypes.h"

#include <gtest/gtest.h>

#include "mrz_parsing/MrzDataFormatUtils.h"

using namespace lintara;

namespace {

TEST(DocTypes, FindNiceDocType)
{
    // The rows show the fallbacks: an unmatched pair gives the type's default (X/< on TD1 is
    // Identity Card), and codes compare exactly (p gives the passport default). An empty sub code
    // gives the TD name Possible ICAO, and BASE_2x34, UNKNOWN and VEHICLE give empty text.
    struct Case {
        TMRZType type;
        const char* code;
        const char* subCode;
        const char* name;
    } cases[] = {
        {TMRZType::TD3, "P", "<", "Passport"},
        {TMRZType::TD3, "P", "D", "Diplomatic Passport"},
        {TMRZType::TD3, "P", "O", "Official / Service Passport"},
        {TMRZType::TD1, "I", "R", "Residence Permit (Undetermined)"},
        {TMRZType::TD1, "I", "D", "Identity Card"},
        {TMRZType::TD1, "X", "<", "Identity Card"},  // no row: the type's default
        {TMRZType::TD1, "T", "P", "Residence permit with Pasport status"},
        {TMRZType::TD1, "A", "<", "Defense Card"},
        {TMRZType::TD2, "A", "C", "Crew Member Certificate"},
        {TMRZType::TD2, "Q", "<", "Visa"},
        {TMRZType::TD2, "V", "C", "C-Visa"},
        {TMRZType::TD2, "V", "<", "Visa"},
        {TMRZType::TD, "P", "", "Possible ICAO"},  // an empty sub code skips the table
        {TMRZType::TD3, "", "<", "Passport"},
        {TMRZType::TD3, "p", "<", "Passport"},  // exact comparison
        {TMRZType::SVK_2x34, "I", "<", "Identity Card"},
        {TMRZType::BASE_2x34, "X", "<", ""},
        {TMRZType::UNKNOWN, "", "", ""},
        {TMRZType::VEHICLE, "", "", ""},
        // Names fixed by the parser type, whatever the codes.
        {TMRZType::EUDL, "D", "1", "Generic Base Drivers License"},
        {TMRZType::EUDL_NLD, "D", "1", "Dutch Drivers License"},
        {TMRZType::EUDL_FRA, "D", "1", "French Drivers License"},
        {TMRZType::EUDL_IRL, "D", "<", "Irish Drivers License"},
        {TMRZType::FRA_NIC, "I", "D", "French National Identity Card"},
        {TMRZType::VEHICLE_FRA, "", "", "Vehicle Registration (French)"},
        {TMRZType::VEHICLE_POL_2x38, "", "", "Vehicle Registration (Polish v1)"},
        {TMRZType::VEHICLE_POL_3x38, "", "", "Vehicle Registration (Polish v2)"},
        {TMRZType::DL_CHE, "F", "A", "Swiss Drivers License"},
        {TMRZType::AUS_VISA, "V", "C", "Australian Visa"},
    };
    // The table is const, so findNiceDocType must be callable on a const object.
    const lintara::TMrzDocTypes table;
    for (const auto& c : cases)
        EXPECT_EQ(table.findNiceDocType(c.type, c.code, c.subCode), c.name)
            << lintara::mrzTypeName(c.type) << " " << c.code << "/" << c.subCode;
}

TEST(DocTypes, TableRowsAndClear)
{
    lintara::TMrzDocTypes table;
    // 26 rows: the first is A/C, row 13 is C-Visa, row 14 has an empty sub code, and the last is V
    // with the name Visa.
    ASSERT_EQ(table.items().size(), 26u);
    EXPECT_EQ(table.items().front().code, "A");
    EXPECT_EQ(table.items().front().subCode, "C");
    EXPECT_EQ(table.items().front().nameID, "Crew Member Certificate");
    EXPECT_EQ(table.items()[13].nameID, "C-Visa");
    EXPECT_TRUE(table.items()[14].subCode.empty());
    EXPECT_EQ(table.items().back().code, "V");
    EXPECT_EQ(table.items().back().nameID, "Visa");

    // After Clear, TD3 P/D falls back to the type default Passport, while a fresh table still
    // finds Diplomatic Passport: the diplomatic name lives only in the rows, and Clear empties
    // only this instance.
    table.Clear();
    EXPECT_TRUE(table.items().empty());
    EXPECT_EQ(table.findNiceDocType(TMRZType::TD3, "P", "D"), "Passport");
    EXPECT_EQ(lintara::TMrzDocTypes().findNiceDocType(TMRZType::TD3, "P", "D"), "Diplomatic Passport");
}

TEST(DocTypes, ResidenceTypeTexts)
{
    struct Case {
        int32_t number;
        const char* code;
        const char* description;
        const char* name;
    } cases[] = {
        {0, "N/A", "N/A", "N/A"},
        {1, "Unknown", "Unknown", "Unknown"},
        {2, "I", "Type I", "Ordinary Limited"},
        {3, "II", "Type II", "Ordinary Unlimited"},
        {4, "III", "Type III", "Asylum"},
        {5, "IV", "Type IV", "Asylum"},
        {6, "V", "Type V", "Long-term Resident"},
        {7, "EU", "Type EU/EER", "Community Citizen"},
        {8, "50", "Type Article 50", "UK Nationals"},
        {9, "FM", "Type Family EU/EER", "Family Community Citizen"},
        {10, "W", "Type W-Document", "Asylum Seeker, Alien"},
        {-1, "", "", ""},
        {11, "", "", ""},
    };
    // Numbers 0 to 10 each have a code, a description and a name; -1 and 11, just outside that
    // range, give empty text for all three.
    for (const auto& c : cases) {
        EXPECT_EQ(lintara::TMrzDocTypes::residenceTypeCode(c.number), c.code) << c.number;
        EXPECT_EQ(lintara::TMrzDocTypes::residenceTypeDescription(c.number), c.description) << c.number;
        EXPECT_EQ(lintara::TMrzDocTypes::residenceTypeName(c.number), c.name) << c.number;
    }

    // A Dutch residence permit of type IV, and a passport.
    const int32_t iv = lintara::residenceTypeNumber(TMRZType::TD1, "I", "R", "<<IV<<<<<<<");
    // Only the texts of the returned number are checked; by the rows above, they belong to number
    // 5.
    EXPECT_EQ(lintara::TMrzDocTypes::residenceTypeCode(iv), "IV");
    EXPECT_EQ(lintara::TMrzDocTypes::residenceTypeName(iv), "Asylum");
    EXPECT_EQ(lintara::TMrzDocTypes::residenceTypeDescription(iv), "Type IV");
    // A passport has no residence type: it gets the name N/A, which among the rows above only
    // number 0 has.
    EXPECT_EQ(
        lintara::TMrzDocTypes::residenceTypeName(lintara::residenceTypeNumber(TMRZType::TD3, "P", "<", "")),
        "N/A");
}

}  // namespace
