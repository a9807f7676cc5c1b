# Language files come from the program's folder, where anyone with write
# access may put one: the INI reader and the pseudo-language take any bytes.
brelm_add_fuzzer(lang_file ${CMAKE_CURRENT_LIST_DIR}/lang_file.cpp)
target_link_libraries(fuzz_lang_file PRIVATE velmora_lang)
