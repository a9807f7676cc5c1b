#include "platform/own_file_loader.h"

#include "platform/app_folders.h"

namespace plat {

bool OwnFileLoader::load(const void* addressInModule)
{
    if (library_.isOpen()) return true;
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
    if (library_.openLoaded(path)) return true;
    lastError_ = library_.lastError();
    return false;
}

void OwnFileLoader::release()
{
    library_.close();
}

}  // namespace plat
