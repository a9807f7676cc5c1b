// Files and folders of a test program: files beside it in build/bin, fresh
// folders below its own home, whole-file reads and writes, and the two-call
// text protocol of the libraries' exports.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/app_folders.h"
#include "platform/dynamic_library.h"

namespace test_support {

// A file beside the test programs (build/bin), by absolute path.
inline std::string binPath(const std::string& file)
{
    return plat::executableDir() + "/" + file;
}

// A library of build/bin opened by absolute path and bound export by
// export; `error` collects what failed (empty when all is well).
struct BoundLibrary {
    plat::DynamicLibrary lib;
    std::string error;

    bool open(const std::string& file)
    {
        if (lib.open(binPath(file))) return true;
        error = lib.lastError();
        return false;
    }
    template <class Fn>
    void bind(const char* name, Fn& slot)
    {
        if (!lib.bind(name, slot)) error += std::string(name) + " ";
    }
};

// A fresh folder below the test's own home (or /tmp), removed at the end.
class TempDir {
public:
    explicit TempDir(const std::string& name)
    {
        const char* home = std::getenv("BRELM_TEST_HOME");
        std::string base = home && *home ? home : "/tmp";
        std::error_code ec;
        std::filesystem::create_directories(base, ec);
        std::string templ = base + "/" + name + "-XXXXXX";
        if (::mkdtemp(templ.data())) path_ = templ;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` to <test home>/<folder>/<name> (the folder made when
// missing) and answers the file's path.
inline std::string homeFile(const std::string& folder, const std::string& name, const std::string& text)
{
    const char* home = std::getenv("BRELM_TEST_HOME");
    const std::string dir = std::string(home && *home ? home : "/tmp") + "/" + folder;
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    writeFile(path, text);
    return path;
}

// A text through the two-call protocol: the length first, then the text.
template <class Fn>
std::string twoCallText(Fn fn)
{
    int32_t length = 0;
    if (fn(nullptr, &length) != 0) return "<failed>";
    std::string text(static_cast<std::size_t>(length), '\0');
    if (fn(text.data(), &length) != 0) return "<failed>";
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace test_support
