#include "chip_reading/session/uScanSessionConfig.h"

#include <cctype>
#include <climits>

#include "platform/app_folders.h"

namespace sorvane {

const std::array<TSettingInfo, kSettingsTotal>& settingsTable()
{
    using T = TSettingType;
    static const std::array<TSettingInfo, kSettingsTotal> table = {{
        {"logReading", T::Boolean, 0, -1},
        {"logAPDUs", T::Boolean, 0, -1},
        {"autoSaveState", T::Boolean, 0, -1},
        {"saveStateFolder", T::Text, 0, -1},
        {"performAA", T::Boolean, 1, 1},
        {"performPA", T::Boolean, 1, 2},
        {"performDSIntegrity", T::Boolean, 1, 3},
        {"performDSCSCA", T::Boolean, 1, 4},
        {"performSODCOMCompare", T::Boolean, 1, 5},
        {"checkMRZMaAtch", T::Boolean, 1, 10},
        {"checkExpiration", T::Boolean, 1, 11},
        {"checkNearExpiration", T::Boolean, 1, 12},
        {"nearExpirationDays", T::Integer, 185, 13},
        {"checkAge", T::Boolean, 1, 14},
        {"ageLowThres", T::Integer, 18, 15},
        {"ageHighThres", T::Integer, 18, 16},
        {"ageModeSmartScan", T::Boolean, 0, 20},
        {"showPrivacyItems", T::Boolean, 1, 30},
        {"privacyElementPersonalNumber", T::Boolean, 1, 31},
        {"privacyElementDocumentNumber", T::Boolean, 1, 32},
        {"privacyElementPhoto", T::Boolean, 1, 33},
        {"privacyElementBirthDate", T::Boolean, 1, 34},
        {"privacyElementNames", T::Boolean, 1, 35},
        {"privacyElementMrz", T::Boolean, 1, 36},
        {"jsonScanInfo", T::Boolean, 1, 40},
        {"jsonIssueInfo", T::Boolean, 1, 41},
        {"jsonRawInfo", T::Boolean, 1, 42},
        {"jsonGeneralItems", T::Boolean, 1, 43},
        {"jsonChecksItems", T::Boolean, 1, 44},
        {"jsonDetailsItems", T::Boolean, 1, 45},
        {"jsonPhotos", T::Boolean, 1, 46},
        {"readICAODGs", T::Integer, 0x0FFFFFFF, 50},
        {"readEUDLDGs", T::Integer, 0x0FFFFFFF, 51},
        {"skipPace", T::Boolean, 0, -1},
        {"accessMode", T::Integer, 1, -1},
        // A whole passport with a large face image takes seconds; a minute
        // leaves room for slow readers and still ends a chip that stalls.
        {"sessionTimeLimitMs", T::Integer, 60000, -1},
    }};
    return table;
}

std::string hostProgramFolder()
{
    const std::string folder = plat::executableDir();
    return folder.empty() ? folder : folder + "/";
}

TScanSessionConfig::TScanSessionConfig()
{
    setDefaults();
}

void TScanSessionConfig::setDefaults()
{
    const auto& table = settingsTable();
    for (int32_t i = 0; i < kSettingsTotal; ++i) fValues[i].store(table[i].defaultValue);
    fSaveStateFolder = hostProgramFolder();
}

std::string TScanSessionConfig::SettingNameFor(int32_t idx) const
{
    return (idx >= 0 && idx < kSettingsCount) ? settingsTable()[idx].name : "";
}

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int32_t indexOfName(std::string_view aName)
{
    const auto& table = settingsTable();
    for (int32_t i = 0; i < kSettingsCount; ++i)
        if (sameName(table[i].name, aName)) return i;
    return -1;
}

}  // namespace

bool TScanSessionConfig::SettingExists(std::string_view aName) const
{
    return indexOfName(aName) >= 0;
}

std::string TScanSessionConfig::getProp(std::string_view aName, const std::string& def) const
{
    const int32_t i = indexOfName(aName);
    if (i < 0) return def;
    switch (settingsTable()[i].type) {
        case TSettingType::Boolean:
            return fValues[i].load() != 0 ? "True" : "False";
        case TSettingType::Integer:
            return std::to_string(fValues[i].load());
        case TSettingType::Text:
            return fSaveStateFolder;
    }
    return def;
}

std::optional<TConfigSetting> TScanSessionConfig::byNumber(int32_t no, TSettingType type) const
{
    if (no < 0) return std::nullopt;
    const auto& table = settingsTable();
    for (int32_t i = 0; i < kSettingsCount; ++i)
        if (table[i].number == no && table[i].type == type) return static_cast<TConfigSetting>(i);
    return std::nullopt;
}

std::optional<TConfigSetting> TScanSessionConfig::boolSettingByNumber(int32_t no) const
{
    return byNumber(no, TSettingType::Boolean);
}

std::optional<TConfigSetting> TScanSessionConfig::intSettingByNumber(int32_t no) const
{
    return byNumber(no, TSettingType::Integer);
}

}  // namespace sorvane
