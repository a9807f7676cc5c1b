// A file's version numbers (major, minor, release, build). Linux programs
// carry no version resource, so the program keeps its fixed version record in
// an ELF section of its own ("brelm_version"), which this unit reads back from
// any file: the running program, a library, or a file without one (zeros).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

using TFileVersionWords = std::array<uint16_t, 4>;

// The four words from the file's version record; four zeros for a file that
// cannot be read, is not a 64-bit little-endian ELF file, or has no record.
TFileVersionWords GetFileVersionWords(const std::string& fileName);

// The version this build stamps into every module that links this unit.
TFileVersionWords BuiltVersionWords();

}  // namespace velmora
