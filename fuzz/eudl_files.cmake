# EU driving-licence chip files: EF.COM, EF.SOD, DG1 (holder data, categories),
# DG5, DG6, DG11, DG12, DG13, DG14.
if(TARGET brelm_chip_data)
  brelm_add_fuzzer(eudl_files ${CMAKE_CURRENT_LIST_DIR}/eudl_files.cpp)
  target_link_libraries(fuzz_eudl_files PRIVATE brelm_chip_data)
endif()
