// What a shared library offers to be bound: read from its ELF file, so a
// test can check that a deliverable exports exactly its own functions.
#pragma once

#include <set>
#include <string>

// The names of the dynamic symbol table that the library defines and makes
// visible (global, weak or unique binding, not undefined); `error` says why
// none could be read.
std::set<std::string> definedDynamicSymbols(const std::string& path, std::string& error);
