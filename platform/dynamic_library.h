// Loading shared libraries at run time and binding their functions by name.
// Libraries are always opened by absolute path, never by a bare name that
// the search path or the working folder could redirect.
#pragma once

#include <string>

namespace plat {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Opens the library at an absolute path; false (and lastError()) when it
    // cannot be loaded or the path is not absolute.
    bool open(const std::string& absolutePath);
    // Takes one more reference to the library at an absolute path that is
    // already in the process (RTLD_NOLOAD), never loading a copy; the
    // library then stays mapped until the process ends (RTLD_NODELETE), even
    // when the last reference is closed from its own exit-time code.
    bool openLoaded(const std::string& absolutePath);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // The address of an exported symbol, or nullptr (and lastError()).
    void* symbol(const char* name);

    template <typename Fn>
    bool bind(const char* name, Fn& out)
    {
        out = reinterpret_cast<Fn>(symbol(name));
        return out != nullptr;
    }

    // The system's error text of the last failed open or symbol look-up.
    const std::string& lastError() const { return lastError_; }
    const std::string& path() const { return path_; }

private:
    bool openWith(const std::string& absolutePath, int flags, const std::string& failure);

    void* handle_ = nullptr;
    std::string path_;
    std::string lastError_;
};

// The system's text for the most recent dynamic-loading failure.
std::string lastLoadErrorText();

}  // namespace plat
