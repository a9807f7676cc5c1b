# Chip image decoders: JPEG, JPEG 2000, the face data group (biometric
# templates and facial records) and the displayed-image data group.
if(TARGET brelm_chip_data)
  brelm_add_fuzzer(chip_images ${CMAKE_CURRENT_LIST_DIR}/chip_images.cpp)
  target_link_libraries(fuzz_chip_images PRIVATE brelm_chip_data)
endif()
