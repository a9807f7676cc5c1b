/*
 * Pins the shared object that contains a given address by taking one more dlopen reference to it
 * through its absolute path; release drops that reference.
 */
#include "mrz_client/own_file_loader.h"

#include <dlfcn.h>

#include "platform/app_folders.h"

namespace lintara {

TOwnFileLoader::~TOwnFileLoader()
{
    release();
}

bool TOwnFileLoader::load(const void* addressInModule)
{
    if (fHandle) return true;
    fLastError.clear();
    const std::string path = plat::modulePathOf(addressInModule);
    if (path.empty() || path.front() != '/') {
        fLastError = "the module of the address has no absolute path";
        return false;
    }
    if (path == plat::executablePath()) {
        // Compiled into a program: the program never unloads.
        fLastError = path + ": is the program itself";
        return false;
    }
    ::dlerror();
    // RTLD_NOLOAD only finds a file that is already mapped, and RTLD_NODELETE keeps it mapped
    // after dlclose.
    fHandle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE);
    if (!fHandle) {
        const char* e = ::dlerror();
        fLastError = e ? e : path + ": not loaded in this process";
        return false;
    }
    fPath = path;
    return true;
}

void TOwnFileLoader::release()
{
    if (fHandle) ::dlclose(fHandle);
    fHandle = nullptr;
    fPath.clear();
}

}  // namespace lintara
