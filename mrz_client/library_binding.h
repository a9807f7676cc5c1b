// A loaded library together with the table of the functions a client binds
// from it: one per library and deliverable. The table type lists its entries
// by export name in binding order:
//
//   struct TXFunctions {
//       X_Init_Fn X_Init = nullptr;
//       template <class F> void forEachEntry(F&& f) { f("X_Init", X_Init); }
//   };
//
// bind() fills a copy of the table and publishes it whole, every entry
// required: a failed bind leaves the table empty, so a later attempt raises
// the same ELibraryLoadError text again instead of a client calling through
// a half-filled table.
#pragma once

#include <mutex>
#include <string>

#include "mrz_client/library_loader.h"

namespace lintara {

template <class Table>
class TLibraryBinding {
public:
    explicit TLibraryBinding(TLibrarySpec spec) : fLoader(spec) {}
    TLibraryBinding(const TLibraryBinding&) = delete;
    TLibraryBinding& operator=(const TLibraryBinding&) = delete;

    TLibraryLoader& loader() { return fLoader; }
    bool load() { return fLoader.load(); }
    void* loadFunction(const char* name, bool required) { return fLoader.loadFunction(name, required); }

    // Binds the whole table once; does nothing when it is bound.
    void bind()
    {
        std::lock_guard<std::mutex> guard(fBindLock);
        if (fBound) return;
        Table t;
        t.forEachEntry([this](const char* name, auto& slot) { fLoader.bindFunction(name, slot); });
        fTable = t;
        fBound = true;
    }

    // The table (read it only after bind() succeeded).
    const Table& table() const { return fTable; }

    // Empties the table and releases the library.
    void release()
    {
        std::lock_guard<std::mutex> guard(fBindLock);
        fTable = Table{};
        fBound = false;
        fLoader.release();
    }

    void setFolder(const std::string& folder) { fLoader.setFolder(folder); }

private:
    TLibraryLoader fLoader;
    std::mutex fBindLock;
    Table fTable;
    bool fBound = false;
};

}  // namespace lintara
