// Checks the fuzz targets share: a broken rule aborts, which the fuzzer
// reports as a finding with its input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/app_folders.h"
#include "platform/clock.h"
#include "platform/registry_store.h"

namespace fuzzcheck {

inline void require(bool ok)
{
    if (!ok) std::abort();
}

// A date value is none (0) or a calendar date.
inline void requireDateOrNone(plat::DateValue d)
{
    if (d == 0) return;
    const plat::DateParts p = plat::decodeDateTime(d);
    require(plat::isValidDate(p.year, p.month, p.day));
}

// One "today" for every run, so an input behaves the same on every day.
inline void fixToday()
{
    static const bool fixed = [] {
        plat::setFixedNow(plat::encodeDate(2026, 6, 15));
        return true;
    }();
    (void)fixed;
}

// The file of a store key below a config folder of this run's own (made on
// the first call), so a target never touches the user's keys.
inline std::string keyFileOfOwnConfig(const char* keyPath)
{
    static const bool made = [] {
        char dir[] = "/tmp/fuzz-config-XXXXXX";
        require(::mkdtemp(dir) != nullptr);
        ::setenv("XDG_CONFIG_HOME", dir, 1);
        return true;
    }();
    (void)made;
    const std::string f = plat::RegistryKey::filePathFor(keyPath);
    require(plat::ensureDirectory(plat::dirName(f)));
    return f;
}

inline void writeWholeFile(const std::string& file, const uint8_t* data, size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzzcheck
