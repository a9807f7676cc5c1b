// The statistics store: one anonymous row per verdict in the SQLite database
// "statistics.db" of the program's data folder, counted per gender, document
// type, state and age range over a period, and exported as JSON.
//
// No public call throws: a database that cannot be opened, is locked or is
// corrupt makes the call fail (false, or the default value) and leaves the
// engine's message in lastError(), which is also handed to the onError
// handler, so a verdict is shown whatever the database does.
// The store is used from one thread (the program's main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace velmora {

// Statement texts as the store runs them (the benchmark runs them too).
namespace stats_sql {
extern const char* const kCreateTables;
extern const char* const kCreateIndex;
// What the version before the day counts ran at every open after the table
// texts: an index per counted column besides the one on the time, and a
// sampled analysis. Files it wrote (or opened again) have these.
extern const char* const kPreviousVersionOpen;
extern const char* const kAddRow;
extern const char* const kReadOpt;
extern const char* const kWriteOpt;
// The counts of the whole days [:DFIRST, :DAFTER) (timestamps of their
// first seconds), read from the day counts.
extern const char* const kPerGender;
extern const char* const kPerDoctype;
extern const char* const kPerState;
extern const char* const kPerAgeRange;
extern const char* const kTotal;
extern const char* const kClear;
}  // namespace stats_sql

// One row of a grouped count: the stored value (or the age range), the text
// shown for it, and the number of rows.
struct TStatsCount {
    std::string value;
    std::string lang;
    int64_t cnt = 0;
};

// A counting query's result set; not active (and empty) when the period of
// the last refresh held no row.
struct TStatsResult {
    bool active = false;
    std::vector<TStatsCount> rows;
};

struct TDMStatsOptions {
    // The program's data folder (with or without a trailing "/"); the
    // database is "statistics.db" inside it.
    std::string dataFolder;
    // The display text of a stored value in a language section
    // ("genderstats", "doctypestat", "statestat"); unset shows the value.
    std::function<std::string(const std::string& value, const std::string& section)> translate;
    // Called with the error text of every failed call (the program's
    // general error display).
    std::function<void(const std::string& message)> onError;
    // How long a call waits for another connection's lock.
    int busyTimeoutMs = 2000;
};

// The store as the program makes it: the data folder of the settings
// (GetDataFolder) and the language provider's value translation.
TDMStatsOptions ProgramStatsOptions();

class TDMStats {
public:
    // Opens the store at once (DataModuleCreate); see isOpen()/lastError().
    explicit TDMStats(TDMStatsOptions options);
    ~TDMStats();
    TDMStats(const TDMStats&) = delete;
    TDMStats& operator=(const TDMStats&) = delete;

    // Opens (or opens again) the database, creates the tables when missing
    // and writes the option "version" = 1 the first time. An older file is
    // brought to this version's make once; one the program may not write is
    // read as it is (its day counts counted apart until it can be written).
    bool DataModuleCreate();
    bool isOpen() const;
    // The error of the last call, "" when it succeeded.
    const std::string& lastError() const { return fLastError; }
    const std::string& databaseFile() const { return fFile; }

    // A row stamped with the current local date and time.
    bool addScan(int age, const std::string& gender, const std::string& doctype, const std::string& state);
    bool addScan(plat::DateValue dt, int age, const std::string& gender, const std::string& doctype,
                 const std::string& state);

    // On failure these give the default (getters) or the value (setters)
    // and set lastError().
    std::string getStringOpt(const std::string& key, const std::string& def);
    int getIntOpt(const std::string& key, int def);
    std::string setStringOpt(const std::string& key, const std::string& value);
    int setIntOpt(const std::string& key, int value);

    // Counts the rows from 00:00:00 of dFrom's date to 23:59:59 of dTo's
    // date. On failure every result set is closed and the total is 0.
    bool refreshStats(plat::DateValue dFrom, plat::DateValue dTo);
    // Removes every row stamped after 1970-01-01 00:00:00; options stay.
    bool clearStats();

    // The statistics document of the last refresh, as indented JSON text.
    std::string statsJSON() const;
    nlohmann::ordered_json statsDocument() const;

    int64_t total() const { return fTotal; }
    const TStatsResult& genderStats() const { return fGender; }
    const TStatsResult& doctypeStats() const { return fDoctype; }
    const TStatsResult& stateStats() const { return fState; }
    const TStatsResult& ageStats() const { return fAges; }
    plat::DateValue lastFrom() const { return fLastFrom; }
    plat::DateValue lastTo() const { return fLastTo; }

    // Whole seconds from 1970-01-01 00:00:00 to a local date and time, taken
    // as if it were UTC (no time-zone conversion).
    static int64_t toTimestamp(plat::DateValue value);

private:
    struct TDb;

    void fail(std::string_view action, const std::exception& e);
    void closeResults();
    // Counts kept apart go into the file before a write (which fails as the
    // count does while the file may not be written).
    void countIntoFile();
    TStatsResult runGrouped(int which, const char* section, int64_t tBegin, int64_t tEnd);

    TDMStatsOptions fOptions;
    std::string fFile;
    std::unique_ptr<TDb> fDb;
    std::string fLastError;
    plat::DateValue fLastFrom = 0, fLastTo = 0;
    int64_t fTotal = 0;
    TStatsResult fGender, fDoctype, fState, fAges;
};

}  // namespace velmora
