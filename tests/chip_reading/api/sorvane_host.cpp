/*
 * Loads libsorvane.so from its configured path, binds every export listed in SORVANE_EXPORTS by
 * symbol name, and keeps the outcome in one static for the whole program.
 */
#include "sorvane_host.h"

#include <dlfcn.h>

#include <cstring>

namespace {

SorvaneLib load()
{
    SorvaneLib lib;
    // RTLD_NOW resolves all symbols at open; RTLD_LOCAL keeps them out of later symbol lookups.
    lib.handle = dlopen(sorvanePath(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        const char* why = dlerror();
        lib.error = why ? why : "dlopen failed";
        return lib;
    }
#define SORVANE_BIND(name)                                                           \
    lib.name = reinterpret_cast<KOVA_##name##_Fn>(dlsym(lib.handle, "KOVA_" #name)); \
    if (!lib.name) lib.error += "missing KOVA_" #name " ";
    SORVANE_EXPORTS(SORVANE_BIND)
#undef SORVANE_BIND
    return lib;
}

}  // namespace

int32_t SorvaneLib::init() const
{
    static const char kHost[] = "sorvane-tests";
    return Init(kHost, static_cast<int32_t>(std::strlen(kHost)));
}

const SorvaneLib& sorvane()
{
    static const SorvaneLib lib = load();
    return lib;
}
