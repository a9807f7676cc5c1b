#include "app/stats/uDMStats.h"

#include <sqlite3.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/settings/uProgSettings.h"
#include "platform/app_folders.h"
#include "platform/export_guard.h"
#include "platform/json_text.h"

namespace velmora {

namespace stats_sql {

// Pieces repeated in the statement texts below, kept in one place.
// clang-format off
// The day a timestamp falls on, as the timestamp of its 00:00:00 (rounded
// down, so a time before 1970 falls on its own day too).
#define STATS_DAY_OF(ts) "(" ts " - (" ts " % 86400 + 86400) % 86400)"
#define STATS_AGE_RANGE(age) \
    "case \n" \
    "  when " age " <11 then '0-10'\n" \
    "  when " age " between 11 and 20 then '11-20'\n" \
    "  when " age " between 21 and 30 then '21-30'\n" \
    "  when " age " between 31 and 40 then '31-40'\n" \
    "  when " age " between 41 and 50 then '41-50'\n" \
    "  when " age " between 51 and 60 then '51-60'\n" \
    "  when " age " between 61 and 70 then '61-70'\n" \
    "  when " age " between 71 and 80 then '71-80'\n" \
    "  when " age " > 80 then '80+'\n" \
    "end"
// A row's count added to (or taken from) its day's count of one group. A
// NULL value is a group of its own ("IS"); a count that reaches 0 goes, so
// the day counts hold exactly the groups that occur.
#define STATS_DAY_ADD(field, value) \
    "  UPDATE stats_daily SET cnt = cnt + 1\n" \
    "    WHERE field = '" field "' AND day = " STATS_DAY_OF("new.timestamp") \
    " AND value IS " value ";\n" \
    "  INSERT INTO stats_daily(day, field, value, cnt)\n" \
    "    SELECT " STATS_DAY_OF("new.timestamp") ", '" field "', " value ", 1 WHERE changes() = 0;\n"
#define STATS_DAY_TAKE(field, value, ts) \
    "  UPDATE stats_daily SET cnt = cnt - 1\n" \
    "    WHERE field = '" field "' AND day = " STATS_DAY_OF(ts) " AND value IS " value ";\n"
#define STATS_DAY_ADD_ROW \
    STATS_DAY_ADD("gender", "new.gender") \
    STATS_DAY_ADD("doctype", "new.doctype") \
    STATS_DAY_ADD("state", "new.state") \
    STATS_DAY_ADD("agerange", STATS_AGE_RANGE("new.age"))
// A row's counts taken from its day's counts, given the expressions of its
// timestamp and values.
#define STATS_DAY_TAKE_ROW(ts, gender, doctype, state, agerange) \
    STATS_DAY_TAKE("gender", gender, ts) \
    STATS_DAY_TAKE("doctype", doctype, ts) \
    STATS_DAY_TAKE("state", state, ts) \
    STATS_DAY_TAKE("agerange", agerange, ts) \
    "  DELETE FROM stats_daily WHERE field IN ('gender', 'doctype', 'state', 'agerange')\n" \
    "    AND day = " STATS_DAY_OF(ts) " AND cnt = 0;\n"
#define STATS_DAY_TAKE_OLD \
    STATS_DAY_TAKE_ROW("old.timestamp", "old.gender", "old.doctype", "old.state", STATS_AGE_RANGE("old.age"))
// The row kept aside under the rowid of the row being written.
#define STATS_KEPT(value) "(SELECT " value " FROM stats_replaced WHERE id = new.rowid)"
#define STATS_DAY_TAKE_KEPT \
    STATS_DAY_TAKE_ROW(STATS_KEPT("timestamp"), STATS_KEPT("gender"), STATS_KEPT("doctype"), \
                       STATS_KEPT("state"), STATS_KEPT(STATS_AGE_RANGE("age")))
// The row that holds the rowid a write is about to take, kept aside: a
// REPLACE removes it without running the delete trigger.
#define STATS_KEEP_ROW \
    "  INSERT OR REPLACE INTO stats_replaced\n" \
    "    SELECT rowid, timestamp, age, gender, doctype, state FROM stats WHERE rowid = new.rowid;\n"
#define STATS_DAILY_COLUMNS \
    " stats_daily (\n" \
    "    day   INTEGER NOT NULL,\n" \
    "    field VARCHAR NOT NULL,\n" \
    "    value,\n" \
    "    cnt   INTEGER NOT NULL\n" \
    ");\n"
// One group's counts over the whole days [:DFIRST, :DAFTER) (timestamps of
// their first seconds).
#define STATS_PER_GROUP(field, column) \
    "SELECT value AS " column ", sum(cnt) AS cnt FROM stats_daily\n" \
    "WHERE field = '" field "' AND day >= :DFIRST AND day < :DAFTER\n" \
    "GROUP BY value"
// The day counts of one group, counted from the rows stamped from :TFROM on.
#define STATS_COUNT_DAYS(field, value) \
    "SELECT " STATS_DAY_OF("timestamp") " AS d, '" field "', " value " AS v, count(*) FROM stats\n" \
    "  WHERE timestamp >= :TFROM GROUP BY d, v"
// clang-format on

const char* const kCreateTables =
    "CREATE TABLE IF NOT EXISTS stats (\n"
    "    timestamp INTEGER NOT NULL,\n"
    "    age       INTEGER,\n"
    "    gender    VARCHAR,\n"
    "    doctype   VARCHAR,\n"
    "    state     VARCHAR\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS opts (\n"
    "    key   VARCHAR PRIMARY KEY\n"
    "               UNIQUE\n"
    "               NOT NULL,\n"
    "    value VARCHAR\n"
    ");";
// The rows counted again into the day counts (from a day on), and the rows a
// clear removes.
const char* const kCreateIndex = "CREATE INDEX IF NOT EXISTS stats_timestamp ON stats(timestamp);";
// clang-format off
const char* const kPreviousVersionOpen =
    "CREATE INDEX IF NOT EXISTS stats_timestamp ON stats(timestamp);\n"
    "CREATE INDEX IF NOT EXISTS stats_gender ON stats(gender, timestamp);\n"
    "CREATE INDEX IF NOT EXISTS stats_doctype ON stats(doctype, timestamp);\n"
    "CREATE INDEX IF NOT EXISTS stats_state ON stats(state, timestamp);\n"
    "CREATE INDEX IF NOT EXISTS stats_agerange ON stats(" STATS_AGE_RANGE("age") ", timestamp);\n"
    "PRAGMA analysis_limit = 400; ANALYZE stats;";
// clang-format on
// Counts per day and group beside the rows, so a period's counts read a few
// rows per day instead of every scan. Triggers keep them in step with every
// write to the rows, in the same transaction, whoever writes: INSERT, UPDATE
// and DELETE with any conflict clause, with or without recursive triggers.
// A REPLACE (INSERT OR REPLACE over a rowid in use, UPDATE OR REPLACE of a
// rowid onto one in use) removes the row in its way without the delete
// trigger unless recursive triggers are on; so the row a write's rowid
// names is kept aside in stats_replaced before the write, and its counts
// are taken after the write if it is gone (the delete trigger drops what it
// removes itself). A write that is ignored or fails leaves a kept row whose
// rowid is still in use, so no later write takes it by mistake; every rowid
// taken from stats drops its kept row. Writes that skip the triggers (with
// the triggers dropped) are not counted.
const char* const kCreateDaily =
    "CREATE TABLE IF NOT EXISTS" STATS_DAILY_COLUMNS
    "CREATE UNIQUE INDEX IF NOT EXISTS stats_daily_key ON stats_daily(field, day, value);\n"
    "CREATE TABLE IF NOT EXISTS stats_replaced (\n"
    "    id        INTEGER PRIMARY KEY,\n"
    "    timestamp INTEGER,\n"
    "    age       INTEGER,\n"
    "    gender    VARCHAR,\n"
    "    doctype   VARCHAR,\n"
    "    state     VARCHAR\n"
    ");\n"
    "CREATE TRIGGER IF NOT EXISTS stats_daily_add AFTER INSERT ON stats BEGIN\n" STATS_DAY_ADD_ROW
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS stats_daily_change AFTER UPDATE OF timestamp, age, gender, doctype, state\n"
    "  ON stats BEGIN\n" STATS_DAY_TAKE_OLD STATS_DAY_ADD_ROW
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS stats_replaced_keep BEFORE INSERT ON stats\n"
    "  WHEN EXISTS (SELECT 1 FROM stats WHERE rowid = new.rowid) BEGIN\n" STATS_KEEP_ROW
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS stats_replaced_keep_moved BEFORE UPDATE ON stats\n"
    "  WHEN new.rowid IS NOT old.rowid AND EXISTS (SELECT 1 FROM stats WHERE rowid = new.rowid) "
    "BEGIN\n" STATS_KEEP_ROW
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS stats_daily_replaced AFTER INSERT ON stats\n"
    "  WHEN EXISTS (SELECT 1 FROM stats_replaced WHERE id = new.rowid) BEGIN\n" STATS_DAY_TAKE_KEPT
    "  DELETE FROM stats_replaced WHERE id = new.rowid;\n"
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS stats_daily_moved AFTER UPDATE ON stats\n"
    "  WHEN new.rowid IS NOT old.rowid BEGIN\n" STATS_DAY_TAKE_KEPT
    "  DELETE FROM stats_replaced WHERE id IN (new.rowid, old.rowid);\n"
    "END;";
const char* const kCreateDailyRemove =
    "CREATE TRIGGER IF NOT EXISTS stats_daily_remove AFTER DELETE ON stats BEGIN\n" STATS_DAY_TAKE_OLD
    "  DELETE FROM stats_replaced WHERE id = old.rowid;\n"
    "END;";
const char* const kDropDailyRemove = "DROP TRIGGER IF EXISTS stats_daily_remove;";
// Kept rows serve only the write that kept them; between writes they can go.
const char* const kForgetKept = "DELETE FROM stats_replaced;";
// The day counts of a file this connection may not write, counted beside it
// in the connection's own temporary schema (whose names come first).
const char* const kCreateDailyApart =
    "CREATE TEMP TABLE IF NOT EXISTS" STATS_DAILY_COLUMNS
    "CREATE UNIQUE INDEX IF NOT EXISTS temp.stats_daily_key ON stats_daily(field, day, value);";
const char* const kDropDailyApart = "DROP TABLE IF EXISTS temp.stats_daily;";
// The day counts from the day stamped :DFROM on dropped, and counted again
// from the rows stamped from :TFROM on.
const char* const kForgetDays = "DELETE FROM stats_daily WHERE day >= :DFROM";
// clang-format off
const char* const kCountDays =
    "INSERT INTO stats_daily(day, field, value, cnt)\n"
    STATS_COUNT_DAYS("gender", "gender") "\nUNION ALL\n"
    STATS_COUNT_DAYS("doctype", "doctype") "\nUNION ALL\n"
    STATS_COUNT_DAYS("state", "state") "\nUNION ALL\n"
    STATS_COUNT_DAYS("agerange", STATS_AGE_RANGE("age"));
// clang-format on
const char* const kAddRow =
    "INSERT INTO stats(timestamp, age, gender, doctype, state) VALUES(:TIMESTAMP, :AGE, :GENDER, :DOCTYPE, "
    ":STATE)";
const char* const kReadOpt = "SELECT * FROM opts WHERE key = :key";
const char* const kWriteOpt = "INSERT OR REPLACE INTO opts(key, value) VALUES(:KEY, :VALUE)";
const char* const kPerGender = STATS_PER_GROUP("gender", "gender");
const char* const kPerDoctype = STATS_PER_GROUP("doctype", "doctype");
const char* const kPerState = STATS_PER_GROUP("state", "state");
const char* const kPerAgeRange = STATS_PER_GROUP("agerange", "range");
// Every row has one state, so the state counts add up to the total.
const char* const kTotal =
    "SELECT coalesce(sum(cnt), 0) AS tot FROM stats_daily\n"
    "WHERE field = 'state' AND day >= :DFIRST AND day < :DAFTER";
const char* const kClear = "DELETE FROM stats WHERE timestamp > 0";

#undef STATS_DAY_OF
#undef STATS_AGE_RANGE
#undef STATS_DAY_ADD
#undef STATS_DAY_TAKE
#undef STATS_DAY_ADD_ROW
#undef STATS_DAY_TAKE_ROW
#undef STATS_DAY_TAKE_OLD
#undef STATS_KEPT
#undef STATS_DAY_TAKE_KEPT
#undef STATS_KEEP_ROW
#undef STATS_DAILY_COLUMNS
#undef STATS_PER_GROUP
#undef STATS_COUNT_DAYS
}  // namespace stats_sql

namespace {

// A database engine error inside the store; public calls turn it into
// lastError().
class EDMStats : public std::runtime_error {
public:
    explicit EDMStats(const std::string& message, int code = SQLITE_ERROR)
        : std::runtime_error(message), fCode(code)
    {
    }
    // The engine could not write the file (read-only file or folder).
    bool cannotWrite() const { return (fCode & 0xff) == SQLITE_READONLY; }

private:
    int fCode;
};

struct TDbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct TStmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using DbPtr = std::unique_ptr<sqlite3, TDbClose>;

std::string engineMessage(sqlite3* db, int rc)
{
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    return msg && *msg ? msg : sqlite3_errstr(rc);
}

// A prepared statement whose parameters are bound by their exact names.
class TStatement {
public:
    TStatement(sqlite3* db, const char* sql) : fDb(db)
    {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        fStmt.reset(s);
        if (rc != SQLITE_OK) throw EDMStats(engineMessage(db, rc), rc);
    }

    // Ready for a new run: no row pending, no value bound.
    void restart()
    {
        sqlite3_reset(fStmt.get());
        sqlite3_clear_bindings(fStmt.get());
    }

    void bind(const char* name, int64_t v) { check(sqlite3_bind_int64(fStmt.get(), index(name), v)); }
    void bind(const char* name, const std::string& v)
    {
        check(sqlite3_bind_text(fStmt.get(), index(name), v.data(), static_cast<int>(v.size()),
                                SQLITE_TRANSIENT));
    }

    // True while a row is available.
    bool step()
    {
        int rc = sqlite3_step(fStmt.get());
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        std::string msg = engineMessage(fDb, rc);
        sqlite3_reset(fStmt.get());
        throw EDMStats(msg, rc);
    }

    void run()
    {
        while (step()) {
        }
        sqlite3_reset(fStmt.get());
    }

    std::string text(int col) const
    {
        auto* p = sqlite3_column_text(fStmt.get(), col);
        int n = sqlite3_column_bytes(fStmt.get(), col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    int64_t int64(int col) const { return sqlite3_column_int64(fStmt.get(), col); }
    int columnIndex(const char* name) const
    {
        for (int i = 0, n = sqlite3_column_count(fStmt.get()); i < n; ++i)
            if (std::string_view(sqlite3_column_name(fStmt.get(), i)) == name) return i;
        throw EDMStats(std::string("no result column ") + name);
    }

private:
    // An unknown name is a fault of the statement text, never ignored.
    int index(const char* name)
    {
        int i = sqlite3_bind_parameter_index(fStmt.get(), name);
        if (i == 0) throw EDMStats(std::string("unknown statement parameter ") + name);
        return i;
    }
    void check(int rc)
    {
        if (rc != SQLITE_OK) throw EDMStats(engineMessage(fDb, rc), rc);
    }

    sqlite3* fDb;
    std::unique_ptr<sqlite3_stmt, TStmtFinalize> fStmt;
};

void execText(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : engineMessage(db, rc);
        sqlite3_free(err);
        throw EDMStats(msg, rc);
    }
}

// A write transaction that is rolled back unless committed. IMMEDIATE takes
// the write lock at once, so two connections never both see a missing table.
class TTransaction {
public:
    explicit TTransaction(sqlite3* db) : fDb(db) { execText(fDb, "BEGIN IMMEDIATE"); }
    ~TTransaction()
    {
        if (fDb) sqlite3_exec(fDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void commit()
    {
        execText(fDb, "COMMIT");
        fDb = nullptr;
    }

private:
    sqlite3* fDb;
};

// The names of the tables, indexes and triggers of the file.
std::set<std::string> schemaNames(sqlite3* db)
{
    TStatement s(db, "SELECT name FROM main.sqlite_master");
    std::set<std::string> names;
    while (s.step()) names.insert(s.text(0));
    return names;
}

// What this version's file has besides the rows and options: the index on
// the time, and the day counts with everything that keeps them in step.
constexpr const char* kDayCountTriggers[] = {
    "stats_daily_add",           "stats_daily_change",   "stats_daily_remove", "stats_replaced_keep",
    "stats_replaced_keep_moved", "stats_daily_replaced", "stats_daily_moved"};
constexpr const char* kDayCountTables[] = {"stats_daily", "stats_daily_key", "stats_replaced"};
constexpr const char* kFileTables[] = {"stats", "opts", "stats_timestamp"};
// The previous version's indexes per counted column: nothing reads them
// since the day counts, and every row written paid for them.
constexpr const char* kPreviousIndexes[] = {"stats_gender", "stats_doctype", "stats_state", "stats_agerange"};

template <size_t N>
bool hasAll(const std::set<std::string>& names, const char* const (&wanted)[N])
{
    for (const char* w : wanted)
        if (!names.count(w)) return false;
    return true;
}

template <size_t N>
bool hasAny(const std::set<std::string>& names, const char* const (&wanted)[N])
{
    for (const char* w : wanted)
        if (names.count(w)) return true;
    return false;
}

bool dayCountsComplete(const std::set<std::string>& names)
{
    return hasAll(names, kDayCountTables) && hasAll(names, kDayCountTriggers);
}

// Nothing to write at open: the file is as this version makes it.
bool fileIsCurrent(const std::set<std::string>& names)
{
    return hasAll(names, kFileTables) && dayCountsComplete(names) && !hasAny(names, kPreviousIndexes);
}

template <size_t N>
void dropAll(sqlite3* db, const char* what, const char* const (&names)[N])
{
    for (const char* n : names) execText(db, (std::string("DROP ") + what + " IF EXISTS " + n).c_str());
}

// The day counts from `from` (the first second of a day) on, counted again
// from the rows.
void recountDaysFrom(sqlite3* db, int64_t from)
{
    TStatement forget(db, stats_sql::kForgetDays);
    forget.bind(":DFROM", from);
    forget.run();
    TStatement count(db, stats_sql::kCountDays);
    count.bind(":TFROM", from);
    count.run();
}

// Brings the file to this version's make in one write transaction: the
// tables and the index on the time when missing; the day counts, counted
// from the rows, when missing or kept by fewer triggers than now; none of
// the previous version's indexes per counted column (its open makes them
// again if it opens the file again). Counts kept apart in the temporary
// schema go in the same transaction, so the file's own are counted. Throws
// when the file may not be written, before anything is counted.
void makeFileCurrent(sqlite3* db)
{
    std::set<std::string> names;
    {
        TTransaction tx(db);
        execText(db, stats_sql::kDropDailyApart);
        execText(db, stats_sql::kCreateTables);
        execText(db, stats_sql::kCreateIndex);
        names = schemaNames(db);
        if (!dayCountsComplete(names)) {
            dropAll(db, "TRIGGER", kDayCountTriggers);
            execText(db, stats_sql::kCreateDaily);
            execText(db, stats_sql::kCreateDailyRemove);
            recountDaysFrom(db, INT64_MIN);
        }
        execText(db, stats_sql::kForgetKept);
        dropAll(db, "INDEX", kPreviousIndexes);
        tx.commit();
    }
    if (hasAny(names, kPreviousIndexes)) {
        try {
            // The dropped indexes took more room than the rows; the file
            // gives it back once.
            execText(db, "VACUUM");
        } catch (const EDMStats&) {
            // Only the file's size depends on it: new rows reuse the room.
        }
    }
}

int64_t dataVersion(sqlite3* db)
{
    TStatement s(db, "PRAGMA data_version");
    return s.step() ? s.int64(0) : 0;
}

constexpr int64_t kDay = 86400;

// The first second of the day a timestamp falls on.
int64_t dayStart(int64_t t)
{
    const int64_t r = t % kDay;
    return t - (r < 0 ? r + kDay : r);
}

// Date values far outside the calendar (or not numbers) are pinned to its
// ends so the arithmetic below stays defined.
plat::DateValue sane(plat::DateValue v)
{
    constexpr double lo = -693593.0;  // 0001-01-01
    constexpr double hi = 2958465.0;  // 9999-12-31
    if (std::isnan(v)) return 0;
    return v < lo ? lo : (v > hi ? hi + 0.99998 : v);
}

std::string formatDateTime(plat::DateValue v)
{
    plat::DateParts p = plat::decodeDateTime(sane(v));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
    return buf;
}

// The given value at the time of day h:m:s, or the value itself when no such
// date and time can be formed.
plat::DateValue atTimeOfDay(plat::DateValue v, int h, int m, int s)
{
    if (!std::isfinite(v)) return v;
    plat::DateParts p = plat::decodeDateTime(sane(v));
    p.hour = h;
    p.minute = m;
    p.second = s;
    p.millisecond = 0;
    return plat::encodeDateTime(p).value_or(v);
}

enum Query { qAdd, qReadOpt, qWriteOpt, qGender, qDoctype, qState, qAges, qTotal, qCount };

}  // namespace

TDMStatsOptions ProgramStatsOptions()
{
    TDMStatsOptions o;
    o.dataFolder = GetDataFolder();
    o.translate = [](const std::string& value, const std::string& section) {
        return TranslateValueUtf8(value, section);
    };
    return o;
}

struct TDMStats::TDb {
    DbPtr conn;
    std::vector<std::unique_ptr<TStatement>> q;
    // The file may not be written and has no day counts: they are counted
    // apart (in the temporary schema), again whenever another connection
    // changed the file since (its data version).
    bool countedApart = false;
    int64_t countedVersion = 0;
};

TDMStats::TDMStats(TDMStatsOptions options) : fOptions(std::move(options))
{
    std::string folder = fOptions.dataFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    fFile = folder + "statistics.db";
    DataModuleCreate();
}

TDMStats::~TDMStats() = default;

bool TDMStats::isOpen() const
{
    return fDb != nullptr;
}

void TDMStats::fail(std::string_view action, const std::exception& e)
{
    fLastError = "Statistics database \"" + fFile + "\": " + std::string(action) + " failed: " + e.what();
    if (fOptions.onError) {
        try {
            fOptions.onError(fLastError);
        } catch (...) {
            // The error display must not turn a failed call into a crash.
            plat::reportCaughtException("statistics error display");
        }
    }
}

bool TDMStats::DataModuleCreate()
{
    fLastError.clear();
    fDb.reset();
    closeResults();
    try {
        if (fOptions.dataFolder.empty()) {
            const std::string why = plat::homeDirProblem();
            throw EDMStats(why.empty() ? "no data folder" : "no data folder (" + why + ")");
        }
        plat::ensureDirectory(fOptions.dataFolder);  // a failure shows as the open error below
        auto db = std::make_unique<TDb>();
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(fFile.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db->conn.reset(raw);
        if (rc != SQLITE_OK) throw EDMStats(engineMessage(raw, rc), rc);
        sqlite3_busy_timeout(raw, fOptions.busyTimeoutMs);
        // A scan row reaches the disk before the call returns.
        execText(raw, "PRAGMA synchronous = FULL;");
        // A file as this version makes it is only read here; any other is
        // made so once (a file written before the day counts gets them,
        // counted from its rows).
        const std::set<std::string> names = schemaNames(raw);
        if (!fileIsCurrent(names)) {
            try {
                makeFileCurrent(raw);
            } catch (const EDMStats& e) {
                // A file this program may not write is shown as it is, its
                // day counts counted apart until it can be written.
                if (!e.cannotWrite() || !names.count("stats") || !names.count("opts")) throw;
                if (!names.count("stats_daily")) {
                    db->countedApart = true;
                    db->countedVersion = dataVersion(raw);
                    execText(raw, stats_sql::kCreateDailyApart);
                    recountDaysFrom(raw, INT64_MIN);
                }
            }
        }
        const char* texts[qCount] = {stats_sql::kAddRow,      stats_sql::kReadOpt,    stats_sql::kWriteOpt,
                                     stats_sql::kPerGender,   stats_sql::kPerDoctype, stats_sql::kPerState,
                                     stats_sql::kPerAgeRange, stats_sql::kTotal};
        for (const char* t : texts) db->q.push_back(std::make_unique<TStatement>(raw, t));
        fDb = std::move(db);
    } catch (const std::exception& e) {
        fDb.reset();
        fail("opening", e);
        return false;
    }
    if (getIntOpt("version", 0) == 0 && fLastError.empty()) setIntOpt("version", 1);
    return fLastError.empty();
}

void TDMStats::countIntoFile()
{
    if (!fDb->countedApart) return;
    makeFileCurrent(fDb->conn.get());  // throws while the file may not be written
    fDb->countedApart = false;
}

bool TDMStats::addScan(int age, const std::string& gender, const std::string& doctype,
                       const std::string& state)
{
    return addScan(plat::now(), age, gender, doctype, state);
}

bool TDMStats::addScan(plat::DateValue dt, int age, const std::string& gender, const std::string& doctype,
                       const std::string& state)
{
    fLastError.clear();
    try {
        if (!fDb) throw EDMStats("the database is not open");
        countIntoFile();
        TStatement& s = *fDb->q[qAdd];
        s.restart();
        s.bind(":TIMESTAMP", toTimestamp(dt));
        s.bind(":AGE", static_cast<int64_t>(age));
        s.bind(":GENDER", gender);
        s.bind(":DOCTYPE", doctype);
        s.bind(":STATE", state);
        s.run();  // autocommit: the row is one transaction of its own
        return true;
    } catch (const std::exception& e) {
        fail("adding a scan", e);
        return false;
    }
}

std::string TDMStats::getStringOpt(const std::string& key, const std::string& def)
{
    fLastError.clear();
    try {
        if (!fDb) throw EDMStats("the database is not open");
        TStatement& s = *fDb->q[qReadOpt];
        s.restart();
        s.bind(":key", key);
        int rows = 0;
        std::string value;
        while (s.step()) {
            if (++rows == 1) value = s.text(s.columnIndex("value"));
        }
        return rows == 1 ? value : def;
    } catch (const std::exception& e) {
        fail("reading an option", e);
        return def;
    }
}

int TDMStats::getIntOpt(const std::string& key, int def)
{
    std::string text = getStringOpt(key, std::to_string(def));
    // Leading blanks and a sign are accepted, nothing after the digits.
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return def;
    if (text[i] == '+') ++i;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return def;
    return value;
}

std::string TDMStats::setStringOpt(const std::string& key, const std::string& value)
{
    fLastError.clear();
    try {
        if (!fDb) throw EDMStats("the database is not open");
        TStatement& s = *fDb->q[qWriteOpt];
        s.restart();
        s.bind(":KEY", key);
        s.bind(":VALUE", value);
        s.run();
    } catch (const std::exception& e) {
        fail("writing an option", e);
    }
    return value;
}

int TDMStats::setIntOpt(const std::string& key, int value)
{
    setStringOpt(key, std::to_string(value));
    return value;
}

int64_t TDMStats::toTimestamp(plat::DateValue value)
{
    plat::DateValue v = sane(value);
    plat::DateParts p = plat::decodeDateTime(v);
    // The whole-day part counts days from 1899-12-30; the time of day counts
    // forwards even before that date.
    auto days = static_cast<int64_t>(std::trunc(v)) - 25569;
    return days * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
}

void TDMStats::closeResults()
{
    fTotal = 0;
    fGender = fDoctype = fState = fAges = TStatsResult{};
}

namespace {

// The counts read the day counts of the whole days from tBegin's to tEnd's
// (a refresh's period is always whole days).
void bindPeriod(TStatement& s, int64_t tBegin, int64_t tEnd)
{
    s.restart();
    s.bind(":DFIRST", dayStart(tBegin));
    s.bind(":DAFTER", dayStart(tEnd) + kDay);
}

}  // namespace

TStatsResult TDMStats::runGrouped(int which, const char* section, int64_t tBegin, int64_t tEnd)
{
    TStatement& s = *fDb->q[which];
    bindPeriod(s, tBegin, tEnd);
    TStatsResult r;
    const int valueCol = 0;
    const int cntCol = s.columnIndex("cnt");
    while (s.step()) {
        TStatsCount c;
        c.value = s.text(valueCol);
        c.cnt = s.int64(cntCol);
        c.lang = section && fOptions.translate ? fOptions.translate(c.value, section) : c.value;
        r.rows.push_back(std::move(c));
    }
    r.active = true;
    return r;
}

bool TDMStats::refreshStats(plat::DateValue dFrom, plat::DateValue dTo)
{
    fLastError.clear();
    fLastFrom = atTimeOfDay(dFrom, 0, 0, 0);
    fLastTo = atTimeOfDay(dTo, 23, 59, 59);
    closeResults();
    try {
        if (!fDb) throw EDMStats("the database is not open");
        if (!std::isfinite(dFrom) || !std::isfinite(dTo)) throw EDMStats("the period is not a date");
        const int64_t tBegin = toTimestamp(fLastFrom), tEnd = toTimestamp(fLastTo);
        if (fDb->countedApart) {
            const int64_t version = dataVersion(fDb->conn.get());
            if (version != fDb->countedVersion) {
                recountDaysFrom(fDb->conn.get(), INT64_MIN);
                fDb->countedVersion = version;
            }
        }
        TStatement& t = *fDb->q[qTotal];
        bindPeriod(t, tBegin, tEnd);
        int64_t total = t.step() ? t.int64(t.columnIndex("tot")) : 0;
        t.run();
        if (total > 0) {
            TStatsResult g = runGrouped(qGender, "genderstats", tBegin, tEnd);
            TStatsResult d = runGrouped(qDoctype, "doctypestat", tBegin, tEnd);
            TStatsResult st = runGrouped(qState, "statestat", tBegin, tEnd);
            TStatsResult a = runGrouped(qAges, nullptr, tBegin, tEnd);
            fGender = std::move(g);
            fDoctype = std::move(d);
            fState = std::move(st);
            fAges = std::move(a);
        }
        fTotal = total;
        return true;
    } catch (const std::exception& e) {
        closeResults();
        fail("counting", e);
        return false;
    }
}

bool TDMStats::clearStats()
{
    fLastError.clear();
    try {
        if (!fDb) throw EDMStats("the database is not open");
        countIntoFile();
        sqlite3* db = fDb->conn.get();
        // The delete trigger would update the day counts once per row
        // (seconds for a million rows); instead it is set aside and the day
        // counts from 1970-01-01 on are counted again from the rows left,
        // all in one transaction, so no reader sees them out of step.
        TTransaction tx(db);
        execText(db, stats_sql::kDropDailyRemove);
        execText(db, stats_sql::kClear);
        execText(db, stats_sql::kForgetKept);
        recountDaysFrom(db, 0);
        execText(db, stats_sql::kCreateDailyRemove);
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        fail("clearing", e);
        return false;
    }
}

nlohmann::ordered_json TDMStats::statsDocument() const
{
    // Stored values are literal keys: a "." in a value stays in its key.
    auto counts = [](const TStatsResult& r) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        for (const TStatsCount& c : r.rows) {
            // A NULL and an empty value share the key "": their counts add up.
            auto it = o.find(c.value);
            o[c.value] = (it == o.end() ? 0 : it->get<int64_t>()) + c.cnt;
        }
        return o;
    };
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["scancount"] = fTotal;
    doc["from"] = formatDateTime(fLastFrom);
    doc["to"] = formatDateTime(fLastTo);
    doc["gender"] = counts(fGender);
    doc["doctype"] = counts(fDoctype);
    doc["status"] = counts(fState);
    doc["ages"] = counts(fAges);
    return doc;
}

std::string TDMStats::statsJSON() const
{
    return plat::jsonText(statsDocument());
}

}  // namespace velmora
