# ASN.1 element tree, its text dump and the public-key wrapper against
# arbitrary chip data (EF.SOD, DG14, DG15, EF.CardAccess are parsed with it).
if(TARGET brelm_chip_data)
  brelm_add_fuzzer(asn1_tree ${CMAKE_CURRENT_LIST_DIR}/asn1_tree.cpp)
  target_link_libraries(fuzz_asn1_tree PRIVATE brelm_chip_data)
endif()
