#include "app/clients/uSorvane.h"

#include "mrz_client/library_binding.h"

namespace velmora {

namespace {

lintara::TLibraryBinding<TSorvaneFunctions>& binding()
{
    static lintara::TLibraryBinding<TSorvaneFunctions> instance{lintara::kSorvaneLibrary};
    return instance;
}

}  // namespace

lintara::TLibraryLoader& sorvaneLoader()
{
    return binding().loader();
}

bool LoadSorvaneLibrary()
{
    return binding().load();
}

void BindSorvaneFunctions()
{
    binding().bind();
}

const TSorvaneFunctions& sorvaneFunctions()
{
    return binding().table();
}

void ReleaseSorvaneLibrary()
{
    binding().release();
}

void SetSorvaneLibraryFolder(const std::string& folder)
{
    binding().setFolder(folder);
}

}  // namespace velmora
