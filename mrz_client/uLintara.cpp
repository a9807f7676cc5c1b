#include "mrz_client/uLintara.h"

#include <mutex>

namespace lintara {

namespace {

struct TLintaraBinding {
    TLibraryLoader loader{kLintaraLibrary};
    std::mutex bindLock;
    TLintaraFunctions table;
};

// Made on first use, so a client created during start-up finds it ready and
// outlives it at exit.
TLintaraBinding& binding()
{
    static TLintaraBinding instance;
    return instance;
}

}  // namespace

TLibraryLoader& lintaraLoader()
{
    return binding().loader;
}

bool LoadLintaraLibrary()
{
    return binding().loader.load();
}

void* LoadLintaraFunction(const char* name, bool required)
{
    return binding().loader.loadFunction(name, required);
}

void BindLintaraFunctions()
{
    TLintaraBinding& b = binding();
    std::lock_guard<std::mutex> guard(b.bindLock);
    if (b.table.MRZ_Init) return;
    // Bound into a copy and published whole: a failed bind leaves the table
    // empty, so a later attempt raises the same error again instead of a
    // client calling through a half-filled table.
    TLintaraFunctions t;
    TLibraryLoader& l = b.loader;
    l.bindFunction("MRZ_Init", t.MRZ_Init);
    l.bindFunction("MRZ_Done", t.MRZ_Done);
    l.bindFunction("MRZ_Version", t.MRZ_Version);
    l.bindFunction("MRZ_Parse", t.MRZ_Parse);
    l.bindFunction("MRZ_GetResult", t.MRZ_GetResult);
    l.bindFunction("MRZ_GetParam", t.MRZ_GetParam);
    l.bindFunction("MRZ_SetParam", t.MRZ_SetParam);
    l.bindFunction("MRZ_ConfigNamesCount", t.MRZ_ConfigNamesCount);
    l.bindFunction("MRZ_GetConfigNameByIDX", t.MRZ_GetConfigNameByIDX);
    l.bindFunction("MRZ_GETConfigAsRawStringByName", t.MRZ_GETConfigAsRawStringByName);
    b.table = t;
}

const TLintaraFunctions& lintaraFunctions()
{
    return binding().table;
}

void ReleaseLintaraLibrary()
{
    TLintaraBinding& b = binding();
    std::lock_guard<std::mutex> guard(b.bindLock);
    b.table = TLintaraFunctions{};
    b.loader.release();
}

void SetLintaraLibraryFolder(const std::string& folder)
{
    binding().loader.setFolder(folder);
}

}  // namespace lintara
