// Times the statistics counts on a year of rows (about a million scans):
// each counting query for a one-month and a one-year period, and a whole
// refresh; then the one-time count of the day counts when a file lacks them,
// and clearing; last, a file the previous version wrote (an index per
// counted column): its first open, its size, and what a row added to it
// costs afterwards. Usage: bench_stats [rows] [folder]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/stats/uDMStats.h"
#include "platform/clock.h"
#include "stats_fill.h"

using Clock = std::chrono::steady_clock;
using velmora::TDMStats;
namespace sql = velmora::stats_sql;

namespace {

using bench::check;
using bench::param;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Best of a few runs of one counting query over the days [dFirst, dAfter).
double timeQuery(sqlite3* db, const char* text, int64_t dFirst, int64_t dAfter, long& rows)
{
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, text, -1, &s, nullptr), db, "prepare");
    double best = 1e18;
    for (int run = 0; run < 5; ++run) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, param(s, ":DFIRST"), dFirst);
        sqlite3_bind_int64(s, param(s, ":DAFTER"), dAfter);
        auto t = Clock::now();
        rows = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) ++rows;
        check(rc, db, "step");
        best = std::min(best, msSince(t));
    }
    sqlite3_finalize(s);
    return best;
}

double fileMB(const std::string& file)
{
    std::error_code ec;
    return static_cast<double>(std::filesystem::file_size(file, ec)) / 1e6;
}

// A file as the version before the day counts left it: its tables and the
// indexes its open made, a year of rows, and its analysis after them.
void makePreviousVersionFile(const std::string& file, long rows)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    check(sqlite3_exec(db, sql::kCreateTables, nullptr, nullptr, nullptr), db, "tables");
    check(sqlite3_exec(db, "INSERT INTO opts VALUES('version', '1')", nullptr, nullptr, nullptr), db,
          "version");
    check(sqlite3_exec(db, sql::kPreviousVersionOpen, nullptr, nullptr, nullptr), db, "indexes");
    sqlite3_close(db);
    bench::fillStatsRows(file, rows);
    check(sqlite3_open(file.c_str(), &db), db, "open");
    check(sqlite3_exec(db, sql::kPreviousVersionOpen, nullptr, nullptr, nullptr), db, "analysis");
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv)
{
    long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string folder;
    if (argc > 2) {
        folder = argv[2];
    } else {
        char tmpl[] = "/tmp/bench_stats.XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        folder = tmpl;
    }
    velmora::TDMStatsOptions opts;
    opts.dataFolder = folder;
    std::string file;
    {
        TDMStats store(opts);  // the schema and index exactly as the store makes them
        if (!store.isOpen()) {
            std::fprintf(stderr, "%s\n", store.lastError().c_str());
            return 1;
        }
        file = store.databaseFile();
    }
    bench::fillStatsRows(file, rows);

    struct Period {
        const char *name, *from, *to;
    } periods[] = {{"one month", "2024-06-01", "2024-06-30"}, {"one year", "2024-01-01", "2024-12-31"}};
    struct Query {
        const char *name, *text;
    } queries[] = {{"total", sql::kTotal},
                   {"per gender", sql::kPerGender},
                   {"per doctype", sql::kPerDoctype},
                   {"per state", sql::kPerState},
                   {"per age range", sql::kPerAgeRange}};
    auto tOpen = Clock::now();
    TDMStats store(opts);
    std::printf("open: %.1f ms\n", msSince(tOpen));
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    for (const Period& p : periods) {
        plat::DateValue from = *plat::parseIsoDateTime(p.from), to = *plat::parseIsoDateTime(p.to);
        int64_t dFirst = TDMStats::toTimestamp(from);
        int64_t dAfter = TDMStats::toTimestamp(to) + 86400;
        std::printf("\n%s (%s .. %s):\n", p.name, p.from, p.to);
        for (const Query& q : queries) {
            long n = 0;
            double ms = timeQuery(db, q.text, dFirst, dAfter, n);
            std::printf("  %-14s %9.2f ms  (%ld result rows)\n", q.name, ms, n);
        }
        for (const char* run : {"first refresh", "next refresh"}) {
            auto t = Clock::now();
            store.refreshStats(from, to);
            std::printf("  %-14s %9.2f ms  (%lld scans)\n", run, msSince(t),
                        static_cast<long long>(store.total()));
        }
    }
    // A file of the format before the day counts: they are counted once, at
    // the first open.
    check(sqlite3_exec(db,
                       "DROP TRIGGER stats_daily_add; DROP TRIGGER stats_daily_change; "
                       "DROP TRIGGER stats_daily_remove; DROP TABLE stats_daily;",
                       nullptr, nullptr, nullptr),
          db, "drop the day counts");
    sqlite3_close(db);
    auto tUpgrade = Clock::now();
    TDMStats upgraded(opts);
    std::printf("\nfirst open of a file without day counts: %.0f ms\n", msSince(tUpgrade));
    auto tClear = Clock::now();
    const bool cleared = upgraded.clearStats();
    std::printf("clear of %ld rows: %.0f ms%s\n", rows, msSince(tClear), cleared ? "" : " (failed)");

    // A file of the previous version: counted at its first open; then rows
    // added to it as to a file of this version above.
    velmora::TDMStatsOptions previousOpts;
    previousOpts.dataFolder = folder + "/previous";
    const std::string previousFile = previousOpts.dataFolder + "/statistics.db";
    std::filesystem::create_directories(previousOpts.dataFolder);
    std::printf("\nprevious version's file, %ld rows:\n", rows);
    makePreviousVersionFile(previousFile, rows);
    std::printf("size: %.0f MB\n", fileMB(previousFile));
    {
        auto tFirst = Clock::now();
        TDMStats counted(previousOpts);
        std::printf("first open: %.0f ms%s\n", msSince(tFirst), counted.isOpen() ? "" : " (failed)");
    }
    std::printf("size after the first open: %.0f MB\n", fileMB(previousFile));
    std::printf("rows added after the first open, ");
    bench::fillStatsRows(previousFile, std::max(1L, rows / 10));
    std::printf("size: %.0f MB\n", fileMB(previousFile));
    if (argc <= 2) std::filesystem::remove_all(folder);
    return 0;
}
