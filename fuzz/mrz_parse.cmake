# MRZ_Parse and MRZ_GetResult over arbitrary bytes, with the exports and the
# parsing core linked in statically.
brelm_add_fuzzer(mrz_parse ${CMAKE_CURRENT_LIST_DIR}/mrz_parse.cpp ${PROJECT_SOURCE_DIR}/mrz_parsing/uLintara.cpp)
target_link_libraries(fuzz_mrz_parse PRIVATE brelm_mrz_core brelm_mrz_client)
