/*
 * Implements TLibraryLoader with one mutex around every public method; the Locked helpers run with
 * it held. The library path is the set folder, or by default the directory of the module
 * containing moduleAnchor, joined with the spec's file name, and it is refused unless absolute.
 * loadFunction loads on demand and raises ELibraryLoadError for a required library or export that
 * is missing. release closes the library and ends any own-file hold.
 */
#include "mrz_client/uLibraryLoader.h"

#include <utility>

#include "platform/app_folders.h"

namespace lintara {

namespace {

// An address inside whichever module this code is compiled into: the loader
// is a static library, so this is the program or the loading library.
void moduleAnchor() {}

}  // namespace

TLibraryLoader::TLibraryLoader(TLibrarySpec spec) : spec_(spec) {}

TLibraryLoader::~TLibraryLoader()
{
    release();
}

bool TLibraryLoader::load()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return loadLocked();
}

bool TLibraryLoader::loadLocked()
{
    // A second load of an open library changes nothing, lastError included.
    if (library_.isOpen()) return true;
    const std::string path = libraryPathLocked();
    // The folder was empty or relative, so there is no path to open.
    if (path.empty()) {
        lastError_ = std::string(spec_.fileName) + ": no absolute folder to load it from";
        return false;
    }
    if (!library_.open(path)) {
        lastError_ = library_.lastError();
        return false;
    }
    lastError_.clear();
    return true;
}

bool TLibraryLoader::isLoaded() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return library_.isOpen() || (ownFile_ && ownFile_->isLoaded());
}

void* TLibraryLoader::loadFunction(const char* name, bool required)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Loading is tried again here, so a library that was missing at an earlier load can still be
    // found now.
    if (!library_.isOpen()) loadLocked();
    if (!library_.isOpen()) {
        // This text carries only the file name; the system's reason is kept in lastError().
        if (required) throw ELibraryLoadError(notLoadedMessage());
        return nullptr;
    }
    void* address = library_.symbol(name);
    // Optional lookups return whatever the symbol call gave, nullptr included.
    if (address || !required) return address;
    throw ELibraryLoadError(missingFunctionMessage(name, library_.lastError()));
}

void TLibraryLoader::release()
{
    std::lock_guard<std::mutex> guard(mutex_);
    library_.close();
    // Releasing the hold first drops its extra file reference before the object goes away.
    if (ownFile_) ownFile_->release();
    ownFile_.reset();
}

bool TLibraryLoader::holdOwnFile(const void* addressInModule)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ownFile_) ownFile_ = std::make_unique<TOwnFileLoader>();
    if (ownFile_->load(addressInModule)) return true;
    lastError_ = ownFile_->lastError();
    return false;
}

void TLibraryLoader::setFolder(std::string folder)
{
    std::lock_guard<std::mutex> guard(mutex_);
    folder_ = std::move(folder);
}

std::string TLibraryLoader::folder() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return folder_.empty() ? plat::moduleDirOf(reinterpret_cast<const void*>(&moduleAnchor)) : folder_;
}

std::string TLibraryLoader::libraryPath() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return libraryPathLocked();
}

std::string TLibraryLoader::libraryPathLocked() const
{
    std::string dir =
        folder_.empty() ? plat::moduleDirOf(reinterpret_cast<const void*>(&moduleAnchor)) : folder_;
    // A relative folder would let the working folder choose the library.
    if (dir.empty() || dir.front() != '/') return {};
    // Example: "/opt/app" becomes "/opt/app/liblintara.so"; a folder that is already "/opt/app/"
    // gets no second slash.
    if (dir.back() != '/') dir += '/';
    return dir + spec_.fileName;
}

std::string TLibraryLoader::lastError() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return lastError_;
}

std::string TLibraryLoader::notLoadedMessage() const
{
    return std::string("Error loading ") + spec_.errorWord + " library. " + spec_.fileName +
           " not foud / loaded";
}

std::string TLibraryLoader::missingFunctionMessage(const char* name, const std::string& systemText) const
{
    return std::string("Error loading ") + spec_.errorWord + " library. Func " + name + "\r\n" + systemText;
}

}  // namespace lintara
