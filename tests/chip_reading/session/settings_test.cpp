// The thirty-five read settings: names, numbers, types, defaults and access.
#include <gtest/gtest.h>

#include "chip_reading/session/uScanSessionConfig.h"

using namespace sorvane;

TEST(ReadSettings, TableOfNamesNumbersTypesAndDefaults)
{
    struct Row {
        const char* name;
        const char* type;  // B, I or T
        const char* value;
        int32_t number;
    };
    // Rows are in enum order, so the index i is also the TConfigSetting value.
    const Row rows[kSettingsCount] = {
        {"logReading", "B", "False", -1},
        {"logAPDUs", "B", "False", -1},
        {"autoSaveState", "B", "False", -1},
        {"saveStateFolder", "T", nullptr, -1},
        {"performAA", "B", "True", 1},
        {"performPA", "B", "True", 2},
        {"performDSIntegrity", "B", "True", 3},
        {"performDSCSCA", "B", "True", 4},
        {"performSODCOMCompare", "B", "True", 5},
        {"checkMRZMaAtch", "B", "True", 10},
        {"checkExpiration", "B", "True", 11},
        {"checkNearExpiration", "B", "True", 12},
        {"nearExpirationDays", "I", "185", 13},
        {"checkAge", "B", "True", 14},
        {"ageLowThres", "I", "18", 15},
        {"ageHighThres", "I", "18", 16},
        {"ageModeSmartScan", "B", "False", 20},
        {"showPrivacyItems", "B", "True", 30},
        {"privacyElementPersonalNumber", "B", "True", 31},
        {"privacyElementDocumentNumber", "B", "True", 32},
        {"privacyElementPhoto", "B", "True", 33},
        {"privacyElementBirthDate", "B", "True", 34},
        {"privacyElementNames", "B", "True", 35},
        {"privacyElementMrz", "B", "True", 36},
        {"jsonScanInfo", "B", "True", 40},
        {"jsonIssueInfo", "B", "True", 41},
        {"jsonRawInfo", "B", "True", 42},
        {"jsonGeneralItems", "B", "True", 43},
        {"jsonChecksItems", "B", "True", 44},
        {"jsonDetailsItems", "B", "True", 45},
        {"jsonPhotos", "B", "True", 46},
        {"readICAODGs", "I", "268435455", 50},
        {"readEUDLDGs", "I", "268435455", 51},
        {"skipPace", "B", "False", -1},
        {"accessMode", "I", "1", -1},
    };
    TScanSessionConfig config;
    ASSERT_EQ(kSettingsCount, config.SettingsCount());
    for (int32_t i = 0; i < kSettingsCount; ++i) {
        const Row& r = rows[i];
        // The name for each index comes from the config and the type and number from
        // settingsTable, so both agree with one table.
        EXPECT_EQ(r.name, config.SettingNameFor(i));
        const TSettingInfo& info = settingsTable()[i];
        const char* type = info.type == TSettingType::Boolean   ? "B"
                           : info.type == TSettingType::Integer ? "I"
                                                                : "T";
        EXPECT_STREQ(r.type, type) << r.name;
        EXPECT_EQ(r.number, info.number) << r.name;
        // saveStateFolder has no fixed default; it is checked at the end against the host
        // program's folder.
        if (r.value) {
            EXPECT_EQ(r.value, config.propAsString(r.name, "?")) << r.name;
        }
        // The number finds the setting only through functions of its own type.
        if (r.number >= 0) {
            // A number finds a setting only through the lookup of its own type, so an Integer
            // number asked as Boolean gives nullopt.
            EXPECT_EQ(
                *type == 'B' ? std::optional<TConfigSetting>(static_cast<TConfigSetting>(i)) : std::nullopt,
                config.boolSettingByNumber(r.number))
                << r.name;
            EXPECT_EQ(
                *type == 'I' ? std::optional<TConfigSetting>(static_cast<TConfigSetting>(i)) : std::nullopt,
                config.intSettingByNumber(r.number))
                << r.name;
        }
    }
    // Gaps in the numbering, numbers past the end and -1 match no setting in either lookup.
    for (int32_t no : {0, 6, 9, 17, 21, 29, 37, 39, 47, 49, 52, 1000, -1}) {
        EXPECT_FALSE(config.boolSettingByNumber(no)) << no;
        EXPECT_FALSE(config.intSettingByNumber(no)) << no;
    }
    // The session's time limit: the library's own, outside the exports' names
    // and numbers.
    const TSettingInfo& limit = settingsTable()[csSessionTimeLimitMs];
    EXPECT_STREQ("sessionTimeLimitMs", limit.name);
    EXPECT_EQ(TSettingType::Integer, limit.type);
    EXPECT_EQ(-1, limit.number);
    EXPECT_EQ(60000, config.sessionTimeLimitMs());
    EXPECT_FALSE(config.SettingExists("sessionTimeLimitMs"));
    config.setInt(csSessionTimeLimitMs, 5);
    config.setDefaults();
    EXPECT_EQ(60000, config.sessionTimeLimitMs());

    const std::string folder = config.propAsString("saveStateFolder", "");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ('/', folder.back());
    EXPECT_EQ(hostProgramFolder(), folder);
}

TEST(ReadSettings, NamesIgnoreCaseAndValuesAreStoredAsGiven)
{
    TScanSessionConfig config;
    // Name lookup ignores case but requires the whole name, so a longer name or the empty one is
    // not found.
    EXPECT_TRUE(config.SettingExists("ACCESSMODE"));
    EXPECT_TRUE(config.SettingExists("performaa"));
    EXPECT_FALSE(config.SettingExists(""));
    EXPECT_FALSE(config.SettingExists("performAAx"));
    EXPECT_EQ("dflt", config.getProp("nosuch", "dflt"));
    // The 35 named settings have indices 0..34, so 35 and -1 give an empty name.
    EXPECT_EQ("", config.SettingNameFor(35));
    EXPECT_EQ("", config.SettingNameFor(-1));

    config.setInt(csAccessMode, 5);
    EXPECT_EQ(5, config.accessMode());
    config.setBool(csPerformAA, false);
    // Values are stored unchecked: the bitmask setting accepts -2 and reads back as "-2".
    config.setInt(csReadICAODGs, -2);
    EXPECT_EQ("False", config.propAsString("PerformAA", ""));
    EXPECT_EQ("-2", config.propAsString("readicaodgs", ""));
    // setDefaults restores every value changed above, accessMode to 1 and performAA to True.
    config.setDefaults();
    EXPECT_EQ(1, config.accessMode());
    EXPECT_EQ("True", config.propAsString("performAA", ""));
}
