#include "app/clients/uBrelmEID.h"

#include <mutex>

namespace velmora {

namespace {

std::mutex& folderLock()
{
    static std::mutex lock;
    return lock;
}

std::string& folderSetting()
{
    static std::string folder;
    return folder;
}

template <typename Fn>
bool lookUp(lintara::TLibraryLoader& loader, const char* name, Fn& slot)
{
    slot = reinterpret_cast<Fn>(loader.loadFunction(name, false));
    return slot != nullptr;
}

}  // namespace

void SetDremlinLibraryFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(folderLock());
    folderSetting() = folder;
}

std::string DremlinLibraryFolder()
{
    std::lock_guard<std::mutex> guard(folderLock());
    return folderSetting();
}

TBrelmEIDReaderInterface::TBrelmEIDReaderInterface()
{
    load();
}

TBrelmEIDReaderInterface::~TBrelmEIDReaderInterface()
{
    unload();
}

void TBrelmEIDReaderInterface::load()
{
    unload();
    fLoader.setFolder(DremlinLibraryFolder());
    if (!fLoader.load()) {
        unload();
        return;
    }
    // Every name is looked up (none is required); the library counts only
    // with all eight.
    bool all = true;
    all &= lookUp(fLoader, "ZEPH_Init", ZEPH_Init);
    all &= lookUp(fLoader, "ZEPH_Done", ZEPH_Done);
    all &= lookUp(fLoader, "ZEPH_ISLoaded", ZEPH_ISLoaded);
    all &= lookUp(fLoader, "ZEPH_RegisterEventCallBack", ZEPH_RegisterEventCallBack);
    all &= lookUp(fLoader, "ZEPH_NumReadersAvail", ZEPH_NumReadersAvail);
    all &= lookUp(fLoader, "ZEPH_GetReaderInfo", ZEPH_GetReaderInfo);
    all &= lookUp(fLoader, "ZEPH_SetReadOptions", ZEPH_SetReadOptions);
    all &= lookUp(fLoader, "ZEPH_GetVersion", ZEPH_GetVersion);
    if (!all) {
        unload();
        return;
    }
    fIsLoaded = true;
}

void TBrelmEIDReaderInterface::unload()
{
    fIsLoaded = false;
    clearEntryPoints();
    fLoader.release();
}

void TBrelmEIDReaderInterface::clearEntryPoints()
{
    ZEPH_Init = nullptr;
    ZEPH_Done = nullptr;
    ZEPH_ISLoaded = nullptr;
    ZEPH_RegisterEventCallBack = nullptr;
    ZEPH_NumReadersAvail = nullptr;
    ZEPH_GetReaderInfo = nullptr;
    ZEPH_SetReadOptions = nullptr;
    ZEPH_GetVersion = nullptr;
}

bool TBrelmEIDReaderInterface::EngineLoaded() const
{
    return LibLoaded() && ZEPH_ISLoaded() != 0;
}

}  // namespace velmora
