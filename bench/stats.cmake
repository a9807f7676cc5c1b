# bench_stats: the statistics counts on a year of rows (plain timing main).
find_package(SQLite3 REQUIRED)
add_executable(bench_stats ${CMAKE_CURRENT_LIST_DIR}/stats_bench.cpp)
target_link_libraries(bench_stats PRIVATE velmora_stats SQLite::SQLite3)
