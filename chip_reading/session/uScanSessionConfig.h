// The settings of one chip read: the thirty-five that the exports name, and
// the session's time limit, which only the library itself uses. One object
// per initialised
// library: the host's thread writes it through the exports while the read
// thread reads it, so every value is an atomic read and written whole (a
// change during a read counts for the rest of that read). Memory only:
// every object starts from the defaults.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

// Index of a setting: its place in the name list.
enum TConfigSetting : int32_t {
    csLogReading = 0,
    csLogAPDUs,
    csAutoSaveState,
    csSaveStateFolder,
    csPerformAA,
    csPerformPA,
    csPerformDSIntegrity,
    csPerformDSCSCA,
    csPerformSODCOMCompare,
    csCheckMRZMaAtch,
    csCheckExpiration,
    csCheckNearExpiration,
    csNearExpirationDays,
    csCheckAge,
    csAgeLowThres,
    csAgeHighThres,
    csAgeModeSmartScan,
    csShowPrivacyItems,
    csPrivacyElementPersonalNumber,
    csPrivacyElementDocumentNumber,
    csPrivacyElementPhoto,
    csPrivacyElementBirthDate,
    csPrivacyElementNames,
    csPrivacyElementMrz,
    csJsonScanInfo,
    csJsonIssueInfo,
    csJsonRawInfo,
    csJsonGeneralItems,
    csJsonChecksItems,
    csJsonDetailsItems,
    csJsonPhotos,
    csReadICAODGs,
    csReadEUDLDGs,
    csSkipPace,
    csAccessMode,
    // Not named at the exports (their thirty-five names and numbers are
    // fixed): the longest a whole chip session may take, in milliseconds;
    // 0 or less for none. A slow or hostile chip then ends in an error
    // instead of holding the read thread.
    csSessionTimeLimitMs,
};
// The settings named at the exports: the first kSettingsCount of the table.
inline constexpr int32_t kSettingsCount = csSessionTimeLimitMs;
inline constexpr int32_t kSettingsTotal = csSessionTimeLimitMs + 1;
static_assert(kSettingsCount == 35, "the exports name thirty-five settings");

enum class TSettingType { Boolean, Integer, Text };

struct TSettingInfo {
    const char* name;
    TSettingType type;
    int32_t defaultValue;  // booleans 0/1; the text's default is the host's folder
    int32_t number;        // the exports' setting number; -1 for none
};

// The table in declaration order.
const std::array<TSettingInfo, kSettingsTotal>& settingsTable();

// Access modes: only 2 is the secure order; every other value reads as fast.
inline constexpr int32_t kAccessModeFast = 1;
inline constexpr int32_t kAccessModeSecure = 2;

class TScanSessionConfig {
public:
    TScanSessionConfig();
    TScanSessionConfig(const TScanSessionConfig&) = delete;
    TScanSessionConfig& operator=(const TScanSessionConfig&) = delete;

    // Every setting to its default; saveStateFolder to the folder of the
    // running program, ending in "/".
    void setDefaults();

    int32_t SettingsCount() const { return kSettingsCount; }
    // The name at idx (0..34); "" outside.
    std::string SettingNameFor(int32_t idx) const;
    // Compared without regard to case.
    bool SettingExists(std::string_view aName) const;
    // "True"/"False", a decimal number or the text; `def` for no such name.
    std::string getProp(std::string_view aName, const std::string& def) const;
    std::string propAsString(std::string_view aName, const std::string& def) const
    {
        return getProp(aName, def);
    }

    bool getBool(TConfigSetting s) const { return fValues[s].load() != 0; }
    void setBool(TConfigSetting s, bool v) { fValues[s].store(v ? 1 : 0); }
    int32_t getInt(TConfigSetting s) const { return fValues[s].load(); }
    void setInt(TConfigSetting s, int32_t v) { fValues[s].store(v); }
    // Sets / keeps bits of an integer setting in one step (data-group masks).
    void orInt(TConfigSetting s, uint32_t bits) { fValues[s].fetch_or(static_cast<int32_t>(bits)); }
    void andInt(TConfigSetting s, uint32_t bits) { fValues[s].fetch_and(static_cast<int32_t>(bits)); }
    std::string saveStateFolder() const { return fSaveStateFolder; }

    // By the exports' numbers: the setting of that number and type, or none
    // (no such number, or a number of the other type).
    std::optional<TConfigSetting> boolSettingByNumber(int32_t no) const;
    std::optional<TConfigSetting> intSettingByNumber(int32_t no) const;

    bool logReading() const { return getBool(csLogReading); }
    bool logAPDUs() const { return getBool(csLogAPDUs); }
    bool skipPace() const { return getBool(csSkipPace); }
    bool ageModeSmartScan() const { return getBool(csAgeModeSmartScan); }
    int32_t accessMode() const { return getInt(csAccessMode); }
    int32_t readICAODGs() const { return getInt(csReadICAODGs); }
    int32_t readEUDLDGs() const { return getInt(csReadEUDLDGs); }
    int32_t sessionTimeLimitMs() const { return getInt(csSessionTimeLimitMs); }

private:
    std::optional<TConfigSetting> byNumber(int32_t no, TSettingType type) const;

    std::array<std::atomic<int32_t>, kSettingsTotal> fValues{};
    std::string fSaveStateFolder;
};

// The folder of the running program with a trailing "/"; "" when unknown.
std::string hostProgramFolder();

}  // namespace sorvane
