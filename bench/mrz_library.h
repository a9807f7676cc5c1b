// The MRZ library for a benchmark that drives the program's window.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>

#include "mrz_client/uLintaraHandler.h"

namespace bench {

// The library loaded; none, with the reason on stderr, when it does not load.
inline std::unique_ptr<lintara::TLintaraHandler> loadMrzLibrary()
{
    try {
        return std::make_unique<lintara::TLintaraHandler>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MRZ library: %s\n", e.what());
        return nullptr;
    }
}

}  // namespace bench
