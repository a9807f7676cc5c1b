/*
 * Implements TLibraryLoader. Each public method takes the one mutex, and the Locked helpers expect
 * it to be held already, so loading, path building and function lookup never interleave. A path
 * comes from the set folder, or, when none is set, from the directory of the module that holds
 * moduleAnchor, and it is used only when absolute. loadFunction loads on demand and turns a
 * missing library or export into ELibraryLoadError; release closes the library and drops any
 * own-file hold.
 */
#include "mrz_client/library_loader.h"

#include <utility>

#include "platform/app_folders.h"

namespace lintara {

namespace {

// An address inside whichever module this code is compiled into: the loader
// is a static library, so this is the program or the loading library.
void moduleAnchor() {}

}  // namespace

TLibraryLoader::TLibraryLoader(TLibrarySpec spec) : fSpec(spec) {}

TLibraryLoader::~TLibraryLoader()
{
    release();
}

bool TLibraryLoader::load()
{
    std::lock_guard<std::mutex> guard(fMutex);
    return loadLocked();
}

bool TLibraryLoader::loadLocked()
{
    // When the library is already open, the existing handle is kept and lastError is left as it
    // was.
    if (fLibrary.isOpen()) return true;
    const std::string path = libraryPathLocked();
    // An empty path means the folder was empty or relative, so nothing is opened.
    if (path.empty()) {
        fLastError = std::string(fSpec.fileName) + ": no absolute folder to load it from";
        return false;
    }
    if (!fLibrary.open(path)) {
        fLastError = fLibrary.lastError();
        return false;
    }
    fLastError.clear();
    return true;
}

bool TLibraryLoader::isLoaded() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fLibrary.isOpen() || (fOwnFile && fOwnFile->isLoaded());
}

void* TLibraryLoader::loadFunction(const char* name, bool required)
{
    std::lock_guard<std::mutex> guard(fMutex);
    // A failed earlier load is retried here, so a library that appears later can still bind.
    if (!fLibrary.isOpen()) loadLocked();
    if (!fLibrary.isOpen()) {
        // The not-loaded text names only the file; the system's reason stays in lastError().
        if (required) throw ELibraryLoadError(notLoadedMessage());
        return nullptr;
    }
    void* address = fLibrary.symbol(name);
    // A found address is returned whether or not it is required; a missing optional export gives
    // nullptr.
    if (address || !required) return address;
    throw ELibraryLoadError(missingFunctionMessage(name, fLibrary.lastError()));
}

void TLibraryLoader::release()
{
    std::lock_guard<std::mutex> guard(fMutex);
    fLibrary.close();
    // The own-file hold is released before its object is destroyed, so the extra reference goes
    // with it.
    if (fOwnFile) fOwnFile->release();
    fOwnFile.reset();
}

bool TLibraryLoader::holdOwnFile(const void* addressInModule)
{
    std::lock_guard<std::mutex> guard(fMutex);
    if (!fOwnFile) fOwnFile = std::make_unique<plat::OwnFileLoader>();
    if (fOwnFile->load(addressInModule)) return true;
    fLastError = fOwnFile->lastError();
    return false;
}

void TLibraryLoader::setFolder(std::string folder)
{
    std::lock_guard<std::mutex> guard(fMutex);
    fFolder = std::move(folder);
}

std::string TLibraryLoader::folder() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fFolder.empty() ? plat::moduleDirOf(reinterpret_cast<const void*>(&moduleAnchor)) : fFolder;
}

std::string TLibraryLoader::libraryPath() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return libraryPathLocked();
}

std::string TLibraryLoader::libraryPathLocked() const
{
    std::string dir =
        fFolder.empty() ? plat::moduleDirOf(reinterpret_cast<const void*>(&moduleAnchor)) : fFolder;
    // A relative folder would let the working folder choose the library.
    if (dir.empty() || dir.front() != '/') return {};
    // Example: folder "/opt/app" with liblintara.so gives "/opt/app/liblintara.so", while folder
    // "lib" gives "".
    if (dir.back() != '/') dir += '/';
    return dir + fSpec.fileName;
}

std::string TLibraryLoader::lastError() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fLastError;
}

std::string TLibraryLoader::notLoadedMessage() const
{
    return std::string("Error loading ") + fSpec.errorWord + " library. " + fSpec.fileName +
           " not foud / loaded";
}

std::string TLibraryLoader::missingFunctionMessage(const char* name, const std::string& systemText) const
{
    return std::string("Error loading ") + fSpec.errorWord + " library. Func " + name + "\r\n" + systemText;
}

}  // namespace lintara
