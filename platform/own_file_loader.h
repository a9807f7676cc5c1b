// Lets a shared library hold one more reference to its own file, so that a
// host's release cannot unload it while its state (settings, results) is in
// use; the library then stays in the process until the process ends.
//
// The file is found by absolute path from an address inside the library
// (dladdr), never by a bare name the search path could redirect, and only
// the copy already in the process is referenced (RTLD_NOLOAD). The
// reference is also marked RTLD_NODELETE: releasing it from the library's
// own exit-time destructors can then never unmap the code that is running.
#pragma once

#include <string>

namespace plat {

class OwnFileLoader {
public:
    OwnFileLoader() = default;
    ~OwnFileLoader();
    OwnFileLoader(const OwnFileLoader&) = delete;
    OwnFileLoader& operator=(const OwnFileLoader&) = delete;

    // Takes the reference to the shared library that holds addressInModule.
    // False when the address lies in the program itself (nothing to hold) or
    // the library cannot be referenced; lastError() then says why. Loading
    // twice keeps the first reference.
    bool load(const void* addressInModule);
    // Drops the reference (the library stays mapped: see above).
    void release();

    bool isLoaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& lastError() const { return lastError_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string lastError_;
};

}  // namespace plat
