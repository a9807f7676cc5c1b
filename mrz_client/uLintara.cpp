#include "mrz_client/uLintara.h"

#include "mrz_client/library_binding.h"

namespace lintara {

namespace {

// Made on first use, so a client created during start-up finds it ready and
// outlives it at exit.
TLibraryBinding<TLintaraFunctions>& binding()
{
    static TLibraryBinding<TLintaraFunctions> instance{kLintaraLibrary};
    return instance;
}

}  // namespace

TLibraryLoader& lintaraLoader()
{
    return binding().loader();
}

bool LoadLintaraLibrary()
{
    return binding().load();
}

void* LoadLintaraFunction(const char* name, bool required)
{
    return binding().loadFunction(name, required);
}

void BindLintaraFunctions()
{
    binding().bind();
}

const TLintaraFunctions& lintaraFunctions()
{
    return binding().table();
}

void ReleaseLintaraLibrary()
{
    binding().release();
}

void SetLintaraLibraryFolder(const std::string& folder)
{
    binding().setFolder(folder);
}

}  // namespace lintara
