# eID card data documents come from the card reader library as JSON text.
brelm_add_fuzzer(eid_card_data ${CMAKE_CURRENT_LIST_DIR}/eid_card_data.cpp)
target_link_libraries(fuzz_eid_card_data PRIVATE velmora_clients)
