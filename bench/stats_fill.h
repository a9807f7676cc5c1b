// Fills a statistics database with a year of rows (2024) for the benchmarks:
// timestamps spread evenly, ages, genders, document types and states drawn
// from a fixed seed, all in one transaction.
#pragma once

#include <sqlite3.h>

#include <string>

namespace bench {

// Ends the program with SQLite's message unless rc is OK, DONE or ROW.
void check(int rc, sqlite3* db, const char* what);
// The index of a named parameter; ends the program when there is none.
int param(sqlite3_stmt* s, const char* name);

// Rows are added to the file's "stats" table (made by the store first).
// Ends the program with a message when SQLite fails; gives the time taken
// in milliseconds.
double fillStatsRows(const std::string& file, long rows);

}  // namespace bench
