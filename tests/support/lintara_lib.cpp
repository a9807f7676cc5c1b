/*
 * Opens the library once by its build-time path and looks up each export by name into the
 * LintaraLib table. The first failure is kept in error. parse and result then drive Parse and the
 * two-call GetResult copy.
 */
#include "tests/support/lintara_lib.h"

namespace {

template <typename Fn>
void bind(LintaraLib& lib, const char* name, Fn& out)
{
    out = reinterpret_cast<Fn>(dlsym(lib.handle, name));
    // Only the first missing name is recorded; later misses leave the message unchanged.
    if (!out && lib.error.empty()) lib.error = std::string("missing export ") + name;
}

LintaraLib load()
{
    LintaraLib lib;
    // RTLD_NOW resolves every symbol at open, so an unresolved import fails here rather than
    // partway through a test.
    lib.handle = dlopen(LINTARA_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        const char* e = dlerror();
        lib.error = e ? e : "dlopen failed";
        return lib;
    }
    bind(lib, "MRZ_Init", lib.Init);
    bind(lib, "MRZ_Done", lib.Done);
    bind(lib, "MRZ_Version", lib.Version);
    bind(lib, "MRZ_Parse", lib.Parse);
    bind(lib, "MRZ_GetResult", lib.GetResult);
    bind(lib, "MRZ_SetParam", lib.SetParam);
    bind(lib, "MRZ_GetParam", lib.GetParam);
    bind(lib, "MRZ_SetParamValue", lib.SetParamValue);
    bind(lib, "MRZ_GetParamValue", lib.GetParamValue);
    bind(lib, "MRZ_GETConfigAsRawStringByName", lib.GETConfigAsRawStringByName);
    bind(lib, "MRZ_ConfigNamesCount", lib.ConfigNamesCount);
    bind(lib, "MRZ_GetConfigNameByIDX", lib.GetConfigNameByIDX);
    return lib;
}

}  // namespace

const LintaraLib& lintara()
{
    // load runs only on the first call, and the handle is never closed.
    static const LintaraLib lib = load();
    return lib;
}

std::string LintaraLib::parse(const std::string& text, int32_t* rc) const
{
    const int32_t status = Parse(text.data(), static_cast<int32_t>(text.size()));
    if (rc) *rc = status;
    return result();
}

std::string LintaraLib::result() const
{
    int32_t len = -1;
    // The first call, with a null buffer, asks only for the length. The second fills a buffer of
    // exactly that size, and a differing count reports a short result.
    if (GetResult(nullptr, &len) != 0 || len < 0) return "<no result>";
    std::string buf(static_cast<size_t>(len), '\0');
    int32_t got = len;
    if (GetResult(buf.data(), &got) != 0 || got != len) return "<short result>";
    return buf;
}
