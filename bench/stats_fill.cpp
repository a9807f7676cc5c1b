/*
 * Gives the benchmarks their SQLite helpers. check and param end the program on any failure, so
 * callers need no error paths of their own. fillStatsRows uses both to insert generated rows into
 * an existing statistics file through the store's own insert statement. It reuses one prepared
 * statement, reset for each row, inside a single transaction, then prints the fill time and
 * returns it.
 */
#include "stats_fill.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/stats/uDMStats.h"
#include "platform/clock.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using velmora::TDMStats;
namespace sql = velmora::stats_sql;

}  // namespace

void check(int rc, sqlite3* db, const char* what)
{
    // sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW rather than SQLITE_OK, so all
    // three count as success.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

int param(sqlite3_stmt* s, const char* name)
{
    int i = sqlite3_bind_parameter_index(s, name);
    if (!i) {
        std::fprintf(stderr, "unknown parameter %s\n", name);
        std::exit(1);
    }
    return i;
}

double fillStatsRows(const std::string& file, long rows)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    // The fixed seed gives every fill the same sequence of ages, genders, document types and
    // states, so figures from different runs compare.
    std::mt19937 rng(42);
    const char* genders[] = {"Man", "Vrouw", "Onbekend"};
    const char* doctypes[] = {"Paspoort", "Identiteitskaart", "Rijbewijs", "e-ID", "Verblijfsdocument"};
    const char* states[] = {"ageok", "agebetween", "agefail", "error"};
    const int64_t start = TDMStats::toTimestamp(*plat::parseIsoDateTime("2024-01-01 00:00:00"));
    const int64_t span = 366LL * 86400;
    auto t = Clock::now();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql::kAddRow, -1, &s, nullptr), db, "prepare");
    for (long i = 0; i < rows; ++i) {
        sqlite3_reset(s);
        // Row i lands at start + span * i / rows, spread evenly over the 366 days with the last
        // row just short of the end; with rows = 4 the offsets are 0, 91.5, 183 and 274.5 days.
        sqlite3_bind_int64(s, param(s, ":TIMESTAMP"), start + span * i / rows);
        // Ages fall in 0..94.
        sqlite3_bind_int(s, param(s, ":AGE"), static_cast<int>(rng() % 95));
        // SQLITE_STATIC is fine here because the strings are literals that outlive the statement.
        sqlite3_bind_text(s, param(s, ":GENDER"), genders[rng() % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(s, param(s, ":DOCTYPE"), doctypes[rng() % 5], -1, SQLITE_STATIC);
        sqlite3_bind_text(s, param(s, ":STATE"), states[rng() % 4], -1, SQLITE_STATIC);
        check(sqlite3_step(s), db, "insert");
    }
    sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    std::printf("fill: %ld rows in one transaction: %.0f ms (%.1f us a row)\n", rows, ms, ms * 1000.0 / rows);
    sqlite3_close(db);
    return ms;
}

}  // namespace bench
