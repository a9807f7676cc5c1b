// The one way a deliverable loads another library at run time and binds its
// functions by name, with the fixed texts that end start-up when a library or
// a function is missing. Every loaded library gets one loader instance; a
// client that binds a table of functions keeps it in a TLibraryBinding
// (library_binding.h: Lintara in uLintara, the scanner driver in uQuorvix,
// the chip library the same way).
//
// A library is opened only by absolute path: by default from the folder of
// the module that carries the loader (the program, or the library that
// loads another one), never by a bare name that the search path or the
// working folder could redirect. Tests may point a loader at another folder.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/dynamic_library.h"
#include "platform/own_file_loader.h"

namespace lintara {

// A library as its loader knows it: the Linux file and the word its error
// texts use.
struct TLibrarySpec {
    const char* fileName;
    const char* errorWord;
};

inline constexpr TLibrarySpec kQuorvixLibrary{"libquorvix.so", "Scanner Device"};
inline constexpr TLibrarySpec kSorvaneLibrary{"libsorvane.so", "KOVA"};
inline constexpr TLibrarySpec kLintaraLibrary{"liblintara.so", "MRZ"};

// Raised when a required library or function cannot be bound; what() is the
// text that is shown.
class ELibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLibraryLoader {
public:
    explicit TLibraryLoader(TLibrarySpec spec);
    ~TLibraryLoader();
    TLibraryLoader(const TLibraryLoader&) = delete;
    TLibraryLoader& operator=(const TLibraryLoader&) = delete;

    // Loads the library unless it is loaded; false leaves it "not loaded"
    // (lastError() then holds the system's text).
    bool load();
    bool isLoaded() const;

    // The address of an exported function. When the library is not loaded it
    // is loaded once more first. A missing library or function raises
    // ELibraryLoadError when `required`; otherwise it gives nullptr.
    void* loadFunction(const char* name, bool required);

    // One entry of a function table, always required.
    template <typename Fn>
    void bindFunction(const char* name, Fn& slot)
    {
        slot = reinterpret_cast<Fn>(loadFunction(name, true));
    }

    // Releases the library (and an own-file hold) when loaded.
    void release();

    // For the library's own unit inside that very library: holds one more
    // reference to the file that contains `addressInModule`, so the library
    // stays in the process until it ends. Released by release().
    bool holdOwnFile(const void* addressInModule);

    // The folder the library is loaded from; "" (the default) is the folder
    // of the module that carries this loader. Only an absolute folder loads.
    void setFolder(std::string folder);
    std::string folder() const;
    // The absolute path that load() opens ("" when no folder is known).
    std::string libraryPath() const;

    const TLibrarySpec& spec() const { return fSpec; }
    std::string lastError() const;

    // The texts of a missing library and of a missing function.
    std::string notLoadedMessage() const;
    std::string missingFunctionMessage(const char* name, const std::string& systemText) const;

private:
    bool loadLocked();
    std::string libraryPathLocked() const;

    TLibrarySpec fSpec;
    mutable std::mutex fMutex;
    std::string fFolder;
    plat::DynamicLibrary fLibrary;
    std::unique_ptr<plat::OwnFileLoader> fOwnFile;
    std::string fLastError;
};

}  // namespace lintara
