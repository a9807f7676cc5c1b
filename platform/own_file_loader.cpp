#include "platform/own_file_loader.h"

#include <dlfcn.h>

#include "platform/app_folders.h"

namespace plat {

OwnFileLoader::~OwnFileLoader()
{
    release();
}

bool OwnFileLoader::load(const void* addressInModule)
{
    if (handle_) return true;
    lastError_.clear();
    const std::string path = modulePathOf(addressInModule);
    if (path.empty() || path.front() != '/') {
        lastError_ = "the module of the address has no absolute path";
        return false;
    }
    if (path == executablePath()) {
        // Compiled into a program: the program never unloads.
        lastError_ = path + ": is the program itself";
        return false;
    }
    ::dlerror();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE);
    if (!handle_) {
        const char* e = ::dlerror();
        lastError_ = e ? e : path + ": not loaded in this process";
        return false;
    }
    path_ = path;
    return true;
}

void OwnFileLoader::release()
{
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

}  // namespace plat
