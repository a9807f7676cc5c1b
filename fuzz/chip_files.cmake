# The chip file decoders (EF.COM, EF.SOD, DG1, DG11, DG12, DG14, DG15,
# EF.CVCA, EF.CardAccess) against arbitrary chip data; the first input byte
# picks the decoder.
if(TARGET brelm_chip_core)
  brelm_add_fuzzer(chip_files ${CMAKE_CURRENT_LIST_DIR}/chip_files.cpp)
  target_link_libraries(fuzz_chip_files PRIVATE brelm_chip_core)
endif()
