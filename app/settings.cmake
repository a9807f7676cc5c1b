# Program settings (registry key, autostart entry, data folder, orderly quit on
# SIGTERM/SIGINT) and the version record of the program file.
find_package(Qt6 REQUIRED COMPONENTS Core)

# The version stamped into the program file (major.minor.release.build).
set(VELMORA_FILE_VERSION "1.0.0.0" CACHE STRING "Velmora file version: major.minor.release.build")
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$" _velmora_ver "${VELMORA_FILE_VERSION}")
if(NOT _velmora_ver)
  message(FATAL_ERROR "VELMORA_FILE_VERSION must be four numbers a.b.c.d, got '${VELMORA_FILE_VERSION}'")
endif()

add_library(velmora_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uProgSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uProgSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/uVerInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uVerInfo.h
)
target_include_directories(velmora_settings PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_settings PUBLIC brelm_platform Qt6::Core)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/uVerInfo.cpp PROPERTIES COMPILE_DEFINITIONS
  "VELMORA_VERSION_MAJOR=${CMAKE_MATCH_1};VELMORA_VERSION_MINOR=${CMAKE_MATCH_2};VELMORA_VERSION_RELEASE=${CMAKE_MATCH_3};VELMORA_VERSION_BUILD=${CMAKE_MATCH_4}")
