// Lets a shared library hold one more reference to its own file, so that a
// host's release cannot unload it while its state (settings, results) is in
// use; the library then stays in the process until the process ends.
//
// The file is found by absolute path from an address inside the library
// (dladdr), never by a bare name the search path could redirect, and only
// the copy already in the process is referenced (DynamicLibrary::openLoaded:
// RTLD_NOLOAD, and RTLD_NODELETE so that releasing it from the library's own
// exit-time destructors can never unmap the code that is running).
#pragma once

#include <string>

#include "platform/dynamic_library.h"

namespace plat {

class OwnFileLoader {
public:
    // Takes the reference to the shared library that holds addressInModule.
    // False when the address lies in the program itself (nothing to hold) or
    // the library cannot be referenced; lastError() then says why. Loading
    // twice keeps the first reference.
    bool load(const void* addressInModule);
    // Drops the reference (the library stays mapped: see above).
    void release();

    bool isLoaded() const { return library_.isOpen(); }
    const std::string& path() const { return library_.path(); }
    const std::string& lastError() const { return lastError_; }

private:
    DynamicLibrary library_;
    std::string lastError_;
};

}  // namespace plat
