# BER-TLV input stream (and the data-object helpers built on it) against
# arbitrary chip data.
if(TARGET brelm_chip_data)
  brelm_add_fuzzer(tlv_stream ${CMAKE_CURRENT_LIST_DIR}/tlv_stream.cpp)
  target_link_libraries(fuzz_tlv_stream PRIVATE brelm_chip_data)
endif()
