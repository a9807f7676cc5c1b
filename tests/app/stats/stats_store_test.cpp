#include "app/stats/uDMStats.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/settings/uProgSettings.h"
#include "platform/app_folders.h"
#include "platform/clock.h"

using velmora::TDMStats;
using velmora::TDMStatsOptions;
using velmora::TStatsResult;

namespace {

plat::DateValue at(const std::string& iso)
{
    return plat::parseIsoDateTime(iso).value();
}

// A folder of its own for every test.
std::string freshFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = plat::dataHome() + "/stats/" + info->test_suite_name() + "." + info->name();
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
}

TDMStatsOptions opts(const std::string& folder)
{
    TDMStatsOptions o;
    o.dataFolder = folder;
    return o;
}

// A second, independent connection to look at what the store wrote.
class RawDb {
public:
    explicit RawDb(const std::string& file)
    {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    // Rows of a query, columns joined with "|".
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                if (i) row += "|";
                auto* t = sqlite3_column_text(s, i);
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(s);
        return out;
    }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

std::vector<std::pair<std::string, int64_t>> pairs(const TStatsResult& r)
{
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& c : r.rows) out.emplace_back(c.value, c.cnt);
    return out;
}

using Pairs = std::vector<std::pair<std::string, int64_t>>;

// A stored row as it is, NULLs included.
struct StoredRow {
    int64_t timestamp = 0;
    std::optional<int64_t> age;
    std::optional<std::string> gender, doctype, state;
};

std::optional<std::string> textOrNull(sqlite3_stmt* s, int col)
{
    if (sqlite3_column_type(s, col) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
}

std::vector<StoredRow> readRows(sqlite3* db)
{
    std::vector<StoredRow> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db, "SELECT timestamp, age, gender, doctype, state FROM stats", -1, &s, nullptr),
        SQLITE_OK);
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        StoredRow r;
        r.timestamp = sqlite3_column_int64(s, 0);
        if (sqlite3_column_type(s, 1) != SQLITE_NULL) r.age = sqlite3_column_int64(s, 1);
        r.gender = textOrNull(s, 2);
        r.doctype = textOrNull(s, 3);
        r.state = textOrNull(s, 4);
        out.push_back(r);
    }
    sqlite3_finalize(s);
    return out;
}

std::optional<std::string> ageRange(std::optional<int64_t> age)
{
    if (!age) return std::nullopt;
    if (*age < 11) return "0-10";
    if (*age > 80) return "80+";
    const int64_t tens = (*age - 1) / 10;  // 11-20 -> 1, ..., 71-80 -> 7
    return std::to_string(tens * 10 + 1) + "-" + std::to_string(tens * 10 + 10);
}

// The counts of a period straight from the rows: values in the engine's
// order (NULL first, then bytewise), a NULL shown as "".
Pairs countRows(const std::vector<StoredRow>& rows, int64_t tBegin, int64_t tEnd,
                std::optional<std::string> (*key)(const StoredRow&))
{
    std::map<std::optional<std::string>, int64_t> counts;
    for (const StoredRow& r : rows)
        if (r.timestamp >= tBegin && r.timestamp <= tEnd) ++counts[key(r)];
    Pairs out;
    for (const auto& [value, n] : counts) out.emplace_back(value.value_or(""), n);
    return out;
}

// Random rows around 1970-01-01 (days before it too) and over early 2024,
// with NULLs and empty texts among the values.
std::vector<StoredRow> randomRows(std::mt19937& rng, int n)
{
    const int64_t regions[2] = {TDMStats::toTimestamp(at("1969-12-26")),
                                TDMStats::toTimestamp(at("2024-01-01"))};
    const char* genders[] = {"Man", "Vrouw", "Onbekend", "", nullptr};
    const char* doctypes[] = {"Passport", "Identity Card", "e-ID", "", nullptr};
    const char* states[] = {"ageok", "agebetween", "agefail", "error", nullptr};
    auto pick = [&](const char* const* values, size_t count) -> std::optional<std::string> {
        const char* v = values[rng() % count];
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    std::vector<StoredRow> rows;
    for (int i = 0; i < n; ++i) {
        StoredRow r;
        r.timestamp = regions[rng() % 2] + static_cast<int64_t>(rng() % (12 * 86400));
        if (rng() % 20) r.age = static_cast<int64_t>(rng() % 104) - 3;
        r.gender = pick(genders, std::size(genders));
        r.doctype = pick(doctypes, std::size(doctypes));
        r.state = pick(states, std::size(states));
        rows.push_back(r);
    }
    return rows;
}

void insertRows(sqlite3* db, const std::vector<StoredRow>& rows)
{
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, velmora::stats_sql::kAddRow, -1, &s, nullptr), SQLITE_OK);
    auto bindText = [&](int i, const std::optional<std::string>& v) {
        if (v) {
            sqlite3_bind_text(s, i, v->c_str(), -1, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(s, i);
        }
    };
    for (const StoredRow& r : rows) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, r.timestamp);
        if (r.age) {
            sqlite3_bind_int64(s, 2, *r.age);
        } else {
            sqlite3_bind_null(s, 2);
        }
        bindText(3, r.gender);
        bindText(4, r.doctype);
        bindText(5, r.state);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

// The store's counts over random periods (and one over everything) against
// the counts of the rows as they are stored.
void expectCountsOfTheRows(TDMStats& st, sqlite3* raw, std::mt19937& rng)
{
    const std::vector<StoredRow> rows = readRows(raw);
    const plat::DateValue starts[2] = {at("1969-12-24"), at("2023-12-30")};
    for (int i = 0; i <= 30; ++i) {
        plat::DateValue from = at("1960-01-01"), to = at("2030-01-01");
        if (i > 0) {
            from = starts[rng() % 2] + static_cast<double>(rng() % 16);
            to = from + static_cast<double>(rng() % 12) - 2.0;  // sometimes before the start
        }
        ASSERT_TRUE(st.refreshStats(from, to)) << st.lastError();
        const int64_t tBegin = TDMStats::toTimestamp(st.lastFrom()),
                      tEnd = TDMStats::toTimestamp(st.lastTo());
        SCOPED_TRACE(st.statsDocument()["from"].get<std::string>() + " .. " +
                     st.statsDocument()["to"].get<std::string>());
        const Pairs states = countRows(rows, tBegin, tEnd, [](const StoredRow& r) { return r.state; });
        int64_t total = 0;
        for (const auto& c : states) total += c.second;
        EXPECT_EQ(st.total(), total);
        EXPECT_EQ(pairs(st.stateStats()), states);
        EXPECT_EQ(pairs(st.genderStats()),
                  countRows(rows, tBegin, tEnd, [](const StoredRow& r) { return r.gender; }));
        EXPECT_EQ(pairs(st.doctypeStats()),
                  countRows(rows, tBegin, tEnd, [](const StoredRow& r) { return r.doctype; }));
        EXPECT_EQ(pairs(st.ageStats()),
                  countRows(rows, tBegin, tEnd, [](const StoredRow& r) { return ageRange(r.age); }));
    }
}

// The indexes on the rows, by name.
std::vector<std::string> rowIndexes(RawDb& raw)
{
    return raw.rows(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'stats' ORDER BY name");
}

// A file as an older store left it: its tables, the statements its open ran
// after them (none, or the previous version's indexes and analysis), and
// random rows (written before the analysis, as by earlier runs).
std::vector<StoredRow> makeOlderFile(const std::string& dir, const char* openText, std::mt19937& rng)
{
    EXPECT_TRUE(plat::ensureDirectory(dir));
    std::ofstream(dir + "/statistics.db");  // an empty file is an empty database
    RawDb db(dir + "/statistics.db");
    EXPECT_EQ(db.exec(velmora::stats_sql::kCreateTables), SQLITE_OK);
    EXPECT_EQ(db.exec("INSERT INTO opts VALUES('version', '1')"), SQLITE_OK);
    insertRows(db.handle(), randomRows(rng, 800));
    if (openText) {
        EXPECT_EQ(db.exec(openText), SQLITE_OK) << sqlite3_errmsg(db.handle());
    }
    return readRows(db.handle());
}

// Runs `body` in a child process in which the file permissions hold even for
// root (no DAC override), as for the program run by a user the file or folder
// does not belong to. `body` gets a call that hands control to `parent` in
// this process and waits until it returned. The test fails when the child
// saw a failure.
void inChildWithoutOverride(const std::function<void(const std::function<void()>& parentStep)>& body,
                            const std::function<void()>& parent)
{
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    std::fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(toParent[0]);
        close(toChild[1]);
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        if (syscall(SYS_capget, &head, caps) == 0) {
            const unsigned dac = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
            caps[0].effective &= ~dac;
            caps[0].permitted &= ~dac;
            caps[0].inheritable &= ~dac;
            syscall(SYS_capset, &head, caps);
        }
        body([&] {
            char c = 'p';
            EXPECT_EQ(write(toParent[1], &c, 1), 1);
            EXPECT_EQ(read(toChild[0], &c, 1), 1);
        });
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    close(toParent[1]);
    close(toChild[0]);
    char c = 0;
    if (read(toParent[0], &c, 1) == 1) {  // 0: the child ended before its step
        parent();
        EXPECT_EQ(write(toChild[1], &c, 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(toParent[0]);
    close(toChild[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child process saw a failure (above)";
}

}  // namespace

TEST(DMStats, FirstOpenCreatesTablesAndVersionAndReopenKeepsData)
{
    std::string dir = freshFolder() + "/new/data";  // the folder does not exist yet
    {
        TDMStats st(opts(dir));
        ASSERT_TRUE(st.isOpen()) << st.lastError();
        EXPECT_EQ(st.databaseFile(), dir + "/statistics.db");
        EXPECT_TRUE(st.addScan(at("2024-05-01 10:00:00"), 30, "Man", "Paspoort", "ageok"));
    }
    RawDb raw(dir + "/statistics.db");
    EXPECT_EQ(raw.rows("SELECT key, value FROM opts"), std::vector<std::string>{"version|1"});
    // The table texts are kept as written (the engine drops "IF NOT EXISTS").
    auto sql = raw.rows("SELECT name, sql FROM sqlite_master WHERE name IN ('opts', 'stats') ORDER BY name");
    ASSERT_EQ(sql.size(), 2u);
    EXPECT_EQ(sql[0],
              "opts|CREATE TABLE opts (\n    key   VARCHAR PRIMARY KEY\n               UNIQUE\n"
              "               NOT NULL,\n    value VARCHAR\n)");
    EXPECT_EQ(sql[1],
              "stats|CREATE TABLE stats (\n    timestamp INTEGER NOT NULL,\n    age       INTEGER,\n"
              "    gender    VARCHAR,\n    doctype   VARCHAR,\n    state     VARCHAR\n)");
    // The counts read counts per day kept beside the rows; the rows keep one
    // index, on the time.
    EXPECT_EQ(rowIndexes(raw), (std::vector<std::string>{"stats_timestamp"}));
    EXPECT_EQ(raw.rows("SELECT day, field, value, cnt FROM stats_daily ORDER BY field"),
              (std::vector<std::string>{"1714521600|agerange|21-30|1", "1714521600|doctype|Paspoort|1",
                                        "1714521600|gender|Man|1", "1714521600|state|ageok|1"}));

    // A second open changes nothing; a version that is not a number is rewritten.
    ASSERT_EQ(raw.exec("UPDATE opts SET value = 'abc' WHERE key = 'version'"), SQLITE_OK);
    TDMStats again(opts(dir));
    ASSERT_TRUE(again.isOpen()) << again.lastError();
    EXPECT_EQ(again.getIntOpt("version", -5), 1);
    EXPECT_EQ(raw.rows("SELECT count(*) FROM stats"), std::vector<std::string>{"1"});
}

TEST(DMStats, RowsAreStampedWithLocalWallClockTakenAsUtc)
{
    std::string dir = freshFolder();
    // A time zone far from UTC shows that no conversion is applied.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    plat::setFixedNow(at("2024-12-31 23:59:59"));
    {
        TDMStats st(opts(dir));
        ASSERT_TRUE(st.addScan(18, "Vrouw", "Identiteitskaart", "ageok")) << st.lastError();
        ASSERT_TRUE(st.addScan(at("1970-01-01 00:00:01"), -3, "", "", "error"));
        ASSERT_TRUE(st.addScan(at("1969-12-31 12:00:00"), 40, "Man", "e-ID", "agebetween"));
    }
    plat::setFixedNow(std::nullopt);
    unsetenv("TZ");
    tzset();
    RawDb raw(dir + "/statistics.db");
    EXPECT_EQ(raw.rows("SELECT * FROM stats ORDER BY rowid"),
              (std::vector<std::string>{"1735689599|18|Vrouw|Identiteitskaart|ageok", "1|-3|||error",
                                        "-43200|40|Man|e-ID|agebetween"}));
    EXPECT_EQ(TDMStats::toTimestamp(at("2000-02-29 12:34:56")), 951827696);
    EXPECT_EQ(TDMStats::toTimestamp(*plat::encodeDateTime({2024, 1, 1, 0, 0, 0, 999})), 1704067200);
}

TEST(DMStats, PeriodCoversWholeDaysBothEndsIncluded)
{
    TDMStats st(opts(freshFolder()));
    ASSERT_TRUE(st.isOpen()) << st.lastError();
    for (const char* t :
         {"2024-12-30 23:59:59", "2024-12-31 00:00:00", "2024-12-31 23:59:59", "2025-01-01 00:00:00"})
        ASSERT_TRUE(st.addScan(at(t), 20, "Man", "Paspoort", "ageok"));

    struct Case {
        const char *from, *to;
        int64_t total;
        const char *lastFrom, *lastTo;
    } cases[] = {
        // time parts given are ignored: the period is made of whole days
        {"2024-12-31 15:00:00", "2024-12-31 08:00:00", 2, "31-12-2024 00:00:00", "31-12-2024 23:59:59"},
        {"2025-01-01 00:00:00", "2025-01-01 00:00:00", 1, "01-01-2025 00:00:00", "01-01-2025 23:59:59"},
        {"2024-12-30 00:00:00", "2025-01-01 00:00:00", 4, "30-12-2024 00:00:00", "01-01-2025 23:59:59"},
        {"2025-01-01 00:00:00", "2024-12-30 00:00:00", 0, "01-01-2025 00:00:00", "30-12-2024 23:59:59"},
        {"2025-01-02 00:00:00", "2025-12-31 00:00:00", 0, "02-01-2025 00:00:00", "31-12-2025 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
        ASSERT_TRUE(st.refreshStats(at(c.from), at(c.to))) << st.lastError();
        EXPECT_EQ(st.total(), c.total);
        auto doc = st.statsDocument();
        EXPECT_EQ(doc["scancount"], c.total);
        EXPECT_EQ(doc["from"], c.lastFrom);
        EXPECT_EQ(doc["to"], c.lastTo);
        // With no row in the period the grouped counts stay closed.
        for (const TStatsResult* r :
             {&st.genderStats(), &st.doctypeStats(), &st.stateStats(), &st.ageStats()})
            EXPECT_EQ(r->active, c.total > 0);
    }
}

TEST(DMStats, CountsPerGenderDoctypeStateAndAgeRange)
{
    std::vector<std::pair<std::string, std::string>> lookups;
    TDMStatsOptions o = opts(freshFolder());
    o.translate = [&](const std::string& value, const std::string& section) {
        lookups.emplace_back(section, value);
        return section == "genderstats" && value == "Man" ? "Male" : value;
    };
    TDMStats st(o);
    ASSERT_TRUE(st.isOpen()) << st.lastError();
    struct Row {
        int age;
        const char *gender, *doctype, *state;
    } rows[] = {
        {-1, "Man", "Paspoort", "error"},       {0, "Vrouw", "Paspoort", "agefail"},
        {10, "Man", "Rijbewijs NL", "agefail"}, {11, "Man", "e-ID", "agefail"},
        {20, "Onbekend", "e-ID", "agebetween"}, {21, "Vrouw", "Paspoort", "ageok"},
        {80, "Man", "Paspoort", "ageok"},       {81, "Vrouw", "e-ID", "ageok"},
        {150, "Man", "Paspoort", "ageok"},
    };
    for (const Row& r : rows)
        ASSERT_TRUE(st.addScan(at("2024-06-15 12:00:00"), r.age, r.gender, r.doctype, r.state));
    // Outside the period: not counted anywhere.
    ASSERT_TRUE(st.addScan(at("2024-06-16 00:00:00"), 45, "Man", "Paspoort", "ageok"));

    ASSERT_TRUE(st.refreshStats(at("2024-06-15"), at("2024-06-15"))) << st.lastError();
    EXPECT_EQ(st.total(), 9);
    EXPECT_EQ(pairs(st.genderStats()), (Pairs{{"Man", 5}, {"Onbekend", 1}, {"Vrouw", 3}}));
    EXPECT_EQ(pairs(st.doctypeStats()), (Pairs{{"Paspoort", 5}, {"Rijbewijs NL", 1}, {"e-ID", 3}}));
    EXPECT_EQ(pairs(st.stateStats()), (Pairs{{"agebetween", 1}, {"agefail", 3}, {"ageok", 4}, {"error", 1}}));
    // -1, 0 and 10 fall below 11; both ends of a middle range belong to it;
    // only ranges that occur are listed.
    EXPECT_EQ(pairs(st.ageStats()),
              (Pairs{{"0-10", 3}, {"11-20", 2}, {"21-30", 1}, {"71-80", 1}, {"80+", 2}}));

    // Display texts come from the three language sections; age ranges are
    // shown as they are.
    EXPECT_EQ(st.genderStats().rows[0].lang, "Male");
    EXPECT_EQ(st.genderStats().rows[2].lang, "Vrouw");
    EXPECT_EQ(st.ageStats().rows[0].lang, "0-10");
    std::map<std::string, int> perSection;
    for (const auto& l : lookups) ++perSection[l.first];
    EXPECT_EQ(perSection,
              (std::map<std::string, int>{{"doctypestat", 3}, {"genderstats", 3}, {"statestat", 4}}));
}

TEST(DMStats, StatisticsDocumentShape)
{
    TDMStats st(opts(freshFolder()));
    // Before any refresh and for an empty period: a zero count and empty members.
    const char* empty =
        "{\n  \"scancount\": 0,\n  \"from\": \"30-12-1899 00:00:00\",\n  \"to\": \"30-12-1899 00:00:00\",\n"
        "  \"gender\": {},\n  \"doctype\": {},\n  \"status\": {},\n  \"ages\": {}\n}";
    EXPECT_EQ(st.statsJSON(), empty);

    ASSERT_TRUE(st.addScan(at("2024-03-01 08:00:00"), 25, "Man", "Nat. ID", "ageok"));
    ASSERT_TRUE(st.addScan(at("2024-03-02 09:00:00"), 17, "M\xc3\xa4nnlich", "Nat", "agefail"));
    ASSERT_TRUE(st.refreshStats(at("2024-03-01 17:00:00"), at("2024-03-02 01:00:00")));
    EXPECT_EQ(st.statsJSON(),
              "{\n"
              "  \"scancount\": 2,\n"
              "  \"from\": \"01-03-2024 00:00:00\",\n"
              "  \"to\": \"02-03-2024 23:59:59\",\n"
              "  \"gender\": {\n    \"Man\": 1,\n    \"M\\u00e4nnlich\": 1\n  },\n"
              // a "." inside a stored value stays part of its key
              "  \"doctype\": {\n    \"Nat\": 1,\n    \"Nat. ID\": 1\n  },\n"
              "  \"status\": {\n    \"agefail\": 1,\n    \"ageok\": 1\n  },\n"
              "  \"ages\": {\n    \"11-20\": 1,\n    \"21-30\": 1\n  }\n"
              "}");

    ASSERT_TRUE(st.refreshStats(at("2023-01-01"), at("2023-12-31")));
    auto doc = st.statsDocument();
    EXPECT_EQ(doc["scancount"], 0);
    for (const char* k : {"gender", "doctype", "status", "ages"}) EXPECT_TRUE(doc[k].empty()) << k;
}

TEST(DMStats, ClearRemovesRowsAfter1970AndKeepsOptions)
{
    std::string dir = freshFolder();
    TDMStats st(opts(dir));
    st.setStringOpt("theme", "dark");
    ASSERT_TRUE(st.addScan(at("2024-01-01 10:00:00"), 30, "Man", "Paspoort", "ageok"));
    ASSERT_TRUE(st.addScan(at("1970-01-01 00:00:01"), 30, "Man", "Paspoort", "ageok"));
    ASSERT_TRUE(st.addScan(at("1970-01-01 00:00:00"), 30, "Man", "Paspoort", "ageok"));
    ASSERT_TRUE(st.clearStats()) << st.lastError();
    RawDb raw(dir + "/statistics.db");
    EXPECT_EQ(raw.rows("SELECT timestamp FROM stats"), std::vector<std::string>{"0"});
    EXPECT_EQ(st.getIntOpt("version", 0), 1);
    EXPECT_EQ(st.getStringOpt("theme", ""), "dark");
}

TEST(DMStats, Options)
{
    TDMStats st(opts(freshFolder()));
    EXPECT_EQ(st.getStringOpt("missing", "fallback"), "fallback");
    EXPECT_EQ(st.getIntOpt("missing", 7), 7);
    // Values and keys are data, never SQL.
    EXPECT_EQ(st.setStringOpt("k'; DROP TABLE opts; --", "v'\""), "v'\"");
    EXPECT_EQ(st.getStringOpt("k'; DROP TABLE opts; --", ""), "v'\"");
    EXPECT_EQ(st.setIntOpt("n", -12), -12);
    EXPECT_EQ(st.getIntOpt("n", 0), -12);
    EXPECT_EQ(st.getStringOpt("n", ""), "-12");

    struct Case {
        const char* text;
        int expect;
    } cases[] = {{"42", 42},         {" 42", 42}, {"+5", 5},   {"-0", 0},   {"42x", 99},
                 {"", 99},           {"abc", 99}, {"4 2", 99}, {"1.5", 99}, {"2147483647", 2147483647},
                 {"2147483648", 99}, {"0x10", 99}};
    for (const Case& c : cases) {
        st.setStringOpt("int", c.text);
        EXPECT_EQ(st.getIntOpt("int", 99), c.expect) << "'" << c.text << "'";
    }
    EXPECT_TRUE(st.lastError().empty()) << st.lastError();
}

TEST(DMStats, DatabaseThatCannotBeOpenedGivesClearErrors)
{
    std::string base = freshFolder();
    ASSERT_TRUE(plat::ensureDirectory(base));
    std::ofstream(base + "/plainfile") << "x";
    std::string corrupt = base + "/corrupt";
    ASSERT_TRUE(plat::ensureDirectory(corrupt));
    {
        std::ofstream f(corrupt + "/statistics.db", std::ios::binary);
        for (int i = 0; i < 512; ++i) f << "this is not a database file ";
    }

    struct Case {
        std::string folder, message;
    } cases[] = {
        // a data folder that cannot be made (its parent is a file)
        {base + "/plainfile/velmora", "unable to open database file"},
        {corrupt, "file is not a database"},
        {"", "no data folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> shown;
        TDMStatsOptions o = opts(c.folder);
        o.onError = [&](const std::string& m) { shown.push_back(m); };
        TDMStats st(o);
        EXPECT_FALSE(st.isOpen());
        EXPECT_NE(st.lastError().find(c.message), std::string::npos) << st.lastError();
        EXPECT_NE(st.lastError().find("opening"), std::string::npos) << st.lastError();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], st.lastError());

        // Every later call fails with a reason and never throws.
        EXPECT_FALSE(st.addScan(30, "Man", "Paspoort", "ageok"));
        EXPECT_NE(st.lastError().find("not open"), std::string::npos);
        EXPECT_FALSE(st.refreshStats(at("2024-01-01"), at("2024-12-31")));
        EXPECT_EQ(st.total(), 0);
        EXPECT_EQ(st.statsDocument()["scancount"], 0);
        EXPECT_EQ(st.getIntOpt("version", 3), 3);
        EXPECT_EQ(st.setStringOpt("a", "b"), "b");
        EXPECT_FALSE(st.lastError().empty());
        EXPECT_FALSE(st.clearStats());
        EXPECT_EQ(shown.size(), 6u);
    }
    // The garbage was not overwritten.
    std::ifstream f(corrupt + "/statistics.db");
    std::string head(8, '\0');
    f.read(head.data(), 8);
    EXPECT_EQ(head, "this is ");
}

TEST(DMStats, LockedDatabaseFailsWithinTheBusyTimeoutAndRecovers)
{
    std::string dir = freshFolder();
    TDMStatsOptions o = opts(dir);
    o.busyTimeoutMs = 50;
    {
        TDMStats first(o);
        ASSERT_TRUE(first.isOpen());
    }
    RawDb other(dir + "/statistics.db");
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);

    // Opening while another program holds the lock.
    TDMStats st(o);
    EXPECT_FALSE(st.isOpen());
    EXPECT_NE(st.lastError().find("database is locked"), std::string::npos) << st.lastError();
    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    ASSERT_TRUE(st.DataModuleCreate()) << st.lastError();

    // A write while the lock is held fails; nothing half-written remains.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_FALSE(st.addScan(at("2024-01-01 10:00:00"), 30, "Man", "Paspoort", "ageok"));
    EXPECT_NE(st.lastError().find("database is locked"), std::string::npos) << st.lastError();
    EXPECT_FALSE(st.refreshStats(at("2024-01-01"), at("2024-01-01")));
    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);

    EXPECT_TRUE(st.addScan(at("2024-01-01 11:00:00"), 31, "Man", "Paspoort", "ageok")) << st.lastError();
    ASSERT_TRUE(st.refreshStats(at("2024-01-01"), at("2024-01-01")));
    EXPECT_EQ(st.total(), 1);
}

TEST(DMStats, RowsSurviveAProgramThatDiesAfterTheCall)
{
    std::string dir = freshFolder();
    {
        TDMStats init(opts(dir));
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TDMStats st(opts(dir));
        bool ok = st.addScan(at("2024-02-02 02:02:02"), 44, "Man", "Paspoort", "ageok");
        _exit(ok ? 0 : 1);  // no destructor runs: the connection is never closed
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    TDMStats st(opts(dir));
    ASSERT_TRUE(st.refreshStats(at("2024-02-02"), at("2024-02-02")));
    EXPECT_EQ(st.total(), 1);
}

TEST(DMStats, ProgramStoreUsesTheDataFolderAndTheLanguageFile)
{
    std::string langDir = freshFolder() + "/languages";
    ASSERT_TRUE(plat::ensureDirectory(langDir));
    std::ofstream(langDir + "/xx.lng") << "[languageinfo]\ndisplayname=Test\ncode=xx_XX\n"
                                       << "[GenderStats]\nman=Male\n"
                                       << "[doctypestat]\nrijbewijs_nl=Driving licence\n"
                                       << "[statestat]\nageok=   \n";
    auto previous = velmora::InstallLangProvider(
        std::make_unique<velmora::TBrelmMultiLanguageProvider>(QString::fromStdString(langDir)));
    ASSERT_EQ(velmora::LangProvider()->SetLangFromCode("xx_XX"), 0);

    TDMStatsOptions o = velmora::ProgramStatsOptions();
    EXPECT_EQ(o.dataFolder, velmora::GetDataFolder());
    TDMStats st(o);
    ASSERT_TRUE(st.isOpen()) << st.lastError();
    EXPECT_EQ(st.databaseFile(), plat::dataHome() + "/brelm/velmora/statistics.db");
    st.clearStats();
    ASSERT_TRUE(st.addScan(at("2024-07-01 12:00:00"), 30, "Man", " Rijbewijs NL ", "ageok"));
    ASSERT_TRUE(st.addScan(at("2024-07-01 12:00:00"), 30, "Vrouw", "Paspoort", "agefail"));
    ASSERT_TRUE(st.refreshStats(at("2024-07-01"), at("2024-07-01")));
    InstallLangProvider(std::move(previous));

    // The key is the value trimmed, in lower case, blanks as "_"; a missing
    // or blank key shows the stored text.
    ASSERT_EQ(st.genderStats().rows.size(), 2u);
    EXPECT_EQ(st.genderStats().rows[0].lang, "Male");
    EXPECT_EQ(st.genderStats().rows[1].lang, "Vrouw");
    ASSERT_EQ(st.doctypeStats().rows.size(), 2u);
    EXPECT_EQ(st.doctypeStats().rows[0].value, " Rijbewijs NL ");
    EXPECT_EQ(st.doctypeStats().rows[0].lang, "Driving licence");
    EXPECT_EQ(st.stateStats().rows[1].lang, "ageok");
    // The export keeps the stored values.
    EXPECT_TRUE(st.statsDocument()["gender"].contains("Man"));
}

TEST(DMStats, CountsStayThoseOfTheRowsWhateverWritesThem)
{
    std::string dir = freshFolder();
    TDMStats st(opts(dir));
    ASSERT_TRUE(st.isOpen()) << st.lastError();
    RawDb raw(dir + "/statistics.db");
    std::mt19937 rng(1213);
    {
        SCOPED_TRACE("the store's own rows");
        for (const char* t : {"1969-12-31 23:59:59", "1970-01-01 00:00:00", "1970-01-01 00:00:01",
                              "1970-01-01 23:59:59", "1970-01-02 00:00:00", "2024-01-05 12:00:00"})
            ASSERT_TRUE(st.addScan(at(t), static_cast<int>(rng() % 90), "Man", "Passport", "ageok"));
        expectCountsOfTheRows(st, raw.handle(), rng);
    }
    {
        SCOPED_TRACE("rows another connection added");
        insertRows(raw.handle(), randomRows(rng, 1500));
        expectCountsOfTheRows(st, raw.handle(), rng);
    }
    {
        SCOPED_TRACE("rows another connection changed and removed");
        for (int i = 0; i < 40; ++i) {
            const std::string id = std::to_string(rng() % 1500 + 1);
            ASSERT_EQ(raw.exec("UPDATE stats SET timestamp = timestamp + " + std::to_string(rng() % 200000) +
                               ", age = NULL, gender = 'Vrouw' WHERE rowid = " + id),
                      SQLITE_OK);
            ASSERT_EQ(raw.exec("UPDATE stats SET state = NULL, doctype = 'e-ID' WHERE rowid = " +
                               std::to_string(rng() % 1500 + 1)),
                      SQLITE_OK);
            ASSERT_EQ(raw.exec("DELETE FROM stats WHERE rowid = " + std::to_string(rng() % 1500 + 1)),
                      SQLITE_OK);
        }
        ASSERT_EQ(raw.exec("DELETE FROM stats WHERE timestamp BETWEEN " +
                           std::to_string(TDMStats::toTimestamp(at("2024-01-03 10:00:00"))) + " AND " +
                           std::to_string(TDMStats::toTimestamp(at("2024-01-06 15:00:00")))),
                  SQLITE_OK);
        expectCountsOfTheRows(st, raw.handle(), rng);
    }
    {
        SCOPED_TRACE("rows another connection replaced, with recursive triggers off and on");
        const int64_t jan2 = TDMStats::toTimestamp(at("2024-01-02"));
        // A row over the given rowid (some in use, some not), on one of a
        // few days.
        auto row = [&](const std::string& verb, int64_t id, const std::string& tail = "") {
            return verb + " INTO stats(rowid, timestamp, age, gender, doctype, state) VALUES(" +
                   std::to_string(id) + ", " +
                   std::to_string(jan2 + static_cast<int64_t>(rng() % (4 * 86400))) + ", " +
                   std::to_string(rng() % 90) + ", 'Onbekend', 'Rijbewijs', 'agebetween')" + tail;
        };
        for (const char* recursive : {"PRAGMA recursive_triggers = OFF", "PRAGMA recursive_triggers = ON"}) {
            ASSERT_EQ(raw.exec(recursive), SQLITE_OK);
            for (int i = 0; i < 20; ++i) {
                const auto id = static_cast<int64_t>(rng() % 1600 + 1),
                           other = static_cast<int64_t>(rng() % 1600 + 1);
                const std::string statements[] = {
                    row("INSERT OR REPLACE", id),
                    row("REPLACE", other),
                    row("INSERT OR IGNORE", id),
                    row("INSERT OR FAIL", other),
                    row("INSERT", id, " ON CONFLICT DO UPDATE SET age = 12, state = 'error'"),
                    "UPDATE OR REPLACE stats SET rowid = " + std::to_string(other) +
                        " WHERE rowid = " + std::to_string(id),
                    "UPDATE OR IGNORE stats SET rowid = " + std::to_string(id) +
                        ", gender = NULL WHERE rowid = " + std::to_string(other),
                };
                for (const std::string& statement : statements) {
                    const int rc = raw.exec(statement);
                    EXPECT_TRUE(rc == SQLITE_OK || rc == SQLITE_CONSTRAINT) << statement << ": " << rc;
                }
            }
            // A row kept aside for a write that was ignored does not count
            // when its rowid is taken again later.
            const std::string last = raw.rows("SELECT max(rowid) FROM stats").at(0);
            ASSERT_EQ(raw.exec(row("INSERT OR IGNORE", std::stoll(last))), SQLITE_OK);
            ASSERT_EQ(raw.exec("DELETE FROM stats WHERE rowid = " + last), SQLITE_OK);
            insertRows(raw.handle(), randomRows(rng, 1));
            ASSERT_EQ(raw.rows("SELECT max(rowid) FROM stats").at(0), last);
        }
        ASSERT_EQ(raw.exec("PRAGMA recursive_triggers = OFF"), SQLITE_OK);
        expectCountsOfTheRows(st, raw.handle(), rng);
    }
    {
        SCOPED_TRACE("cleared: the rows up to 1970-01-01 00:00:00 stay");
        ASSERT_TRUE(st.clearStats()) << st.lastError();
        ASSERT_FALSE(readRows(raw.handle()).empty());
        expectCountsOfTheRows(st, raw.handle(), rng);
    }
    {
        SCOPED_TRACE("rows added and removed after the clear");
        insertRows(raw.handle(), randomRows(rng, 300));
        ASSERT_TRUE(st.addScan(at("2024-01-02 08:00:00"), 33, "Vrouw", "e-ID", "agefail"));
        ASSERT_EQ(raw.exec("DELETE FROM stats WHERE rowid % 3 = 0"), SQLITE_OK);
        expectCountsOfTheRows(st, raw.handle(), rng);
    }
}

TEST(DMStats, OlderFileIsCountedOnceWhenFirstOpenedAndKeepsOnlyTheTimeIndex)
{
    struct Case {
        const char* name;
        const char* openText;
    } cases[] = {
        {"the two tables only", nullptr},
        {"the previous version's: an index per counted column", velmora::stats_sql::kPreviousVersionOpen},
    };
    const std::string base = freshFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = base + "/" + std::to_string(&c - cases);
        std::mt19937 rng(77);
        std::vector<StoredRow> before = makeOlderFile(dir, c.openText, rng);
        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE(open == 0 ? "first open" : "second open");
            TDMStats st(opts(dir));
            ASSERT_TRUE(st.isOpen()) << st.lastError();
            RawDb raw(dir + "/statistics.db");
            // What no count reads is gone, and so is the room it took.
            EXPECT_EQ(rowIndexes(raw), (std::vector<std::string>{"stats_timestamp"}));
            EXPECT_EQ(raw.rows("PRAGMA freelist_count"), (std::vector<std::string>{"0"}));
            expectCountsOfTheRows(st, raw.handle(), rng);
            ASSERT_TRUE(st.addScan(at("2024-01-04 09:00:00"), 50, "Man", "Passport", "ageok"));
            before.push_back(
                {TDMStats::toTimestamp(at("2024-01-04 09:00:00")), 50, "Man", "Passport", "ageok"});
            expectCountsOfTheRows(st, raw.handle(), rng);
        }
        // The rows themselves are as they were, with the two new ones.
        RawDb raw(dir + "/statistics.db");
        const std::vector<StoredRow> after = readRows(raw.handle());
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].timestamp, before[i].timestamp) << i;
            EXPECT_EQ(after[i].gender, before[i].gender) << i;
        }
    }
}

TEST(DMStats, PreviousVersionStillOpensACountedFileAndWhatItWritesIsCounted)
{
    const std::string dir = freshFolder();
    std::mt19937 rng(31);
    makeOlderFile(dir, velmora::stats_sql::kPreviousVersionOpen, rng);
    {
        TDMStats st(opts(dir));
        ASSERT_TRUE(st.isOpen()) << st.lastError();
    }
    // The previous version's open makes its indexes again; its rows (same
    // insert text) and its clear pass through the day-count triggers.
    RawDb raw(dir + "/statistics.db");
    ASSERT_EQ(raw.exec(velmora::stats_sql::kCreateTables), SQLITE_OK);
    ASSERT_EQ(raw.exec(velmora::stats_sql::kPreviousVersionOpen), SQLITE_OK) << sqlite3_errmsg(raw.handle());
    EXPECT_EQ(rowIndexes(raw).size(), 5u);
    insertRows(raw.handle(), randomRows(rng, 300));
    ASSERT_EQ(raw.exec(velmora::stats_sql::kClear), SQLITE_OK);
    insertRows(raw.handle(), randomRows(rng, 300));

    TDMStats st(opts(dir));
    ASSERT_TRUE(st.isOpen()) << st.lastError();
    EXPECT_EQ(rowIndexes(raw), (std::vector<std::string>{"stats_timestamp"}));
    expectCountsOfTheRows(st, raw.handle(), rng);
}

TEST(DMStats, PreviousVersionFileThatMayNotBeWrittenIsCountedApartUntilItCanBe)
{
    struct Case {
        const char* name;
        bool folder;  // else the file is read-only
    } cases[] = {{"read-only file", false}, {"read-only folder", true}};
    const std::string base = freshFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = base + "/" + std::to_string(&c - cases), file = dir + "/statistics.db";
        const std::string locked = c.folder ? dir : file;
        const mode_t lockedMode = c.folder ? 0555 : 0444, openMode = c.folder ? 0755 : 0644;
        std::mt19937 rng(5);
        makeOlderFile(dir, velmora::stats_sql::kPreviousVersionOpen, rng);
        ASSERT_EQ(chmod(locked.c_str(), lockedMode), 0);
        inChildWithoutOverride(
            [&](const std::function<void()>& parentStep) {
                std::mt19937 childRng(6);
                TDMStats st(opts(dir));
                ASSERT_TRUE(st.isOpen()) << st.lastError();
                RawDb raw(file);
                expectCountsOfTheRows(st, raw.handle(), childRng);
                EXPECT_FALSE(st.addScan(at("2024-01-03 10:00:00"), 30, "Man", "Passport", "ageok"));
                EXPECT_NE(st.lastError().find("readonly"), std::string::npos) << st.lastError();
                parentStep();
                // Counted again after another program wrote the file.
                expectCountsOfTheRows(st, raw.handle(), childRng);
                // A folder that may be written again takes the next row and
                // the counts; a file opened read-only stays so.
                EXPECT_EQ(st.addScan(at("2024-01-03 11:00:00"), 30, "Man", "Passport", "ageok"), c.folder)
                    << st.lastError();
                expectCountsOfTheRows(st, raw.handle(), childRng);
            },
            [&] {
                // Nothing of the file was written; a program that may write
                // it adds rows.
                ASSERT_EQ(chmod(locked.c_str(), openMode), 0);
                RawDb raw(file);
                EXPECT_TRUE(raw.rows("SELECT name FROM sqlite_master WHERE name = 'stats_daily'").empty());
                EXPECT_EQ(rowIndexes(raw).size(), 5u);
                insertRows(raw.handle(), randomRows(rng, 100));
            });
        // The next open that may write the file counts it there.
        TDMStats st(opts(dir));
        ASSERT_TRUE(st.isOpen()) << st.lastError();
        RawDb raw(file);
        EXPECT_EQ(raw.rows("SELECT count(*) FROM sqlite_master WHERE name = 'stats_daily'"),
                  (std::vector<std::string>{"1"}));
        EXPECT_EQ(rowIndexes(raw), (std::vector<std::string>{"stats_timestamp"}));
        expectCountsOfTheRows(st, raw.handle(), rng);
    }
}
