# bench_mrz: MRZ_Parse + MRZ_GetResult of a mixed set of ICAO documents
# through liblintara.so, loaded by absolute path (plain timing main).
if(TARGET lintara)
  add_executable(bench_mrz ${CMAKE_CURRENT_LIST_DIR}/mrz_bench.cpp)
  target_include_directories(bench_mrz PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_mrz PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_mrz PRIVATE LINTARA_PATH="$<TARGET_FILE:lintara>"
                                               BRELM_BUILD_TYPE="${CMAKE_BUILD_TYPE}")
  add_dependencies(bench_mrz lintara)
endif()
