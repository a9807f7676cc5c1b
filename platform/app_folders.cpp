#include "app_folders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace plat {
namespace {

// An XDG base folder: the variable when it holds an absolute path (XDG: a
// relative one is invalid and ignored), otherwise below the home folder;
// "" without a home folder.
std::string xdgFolder(const char* name, const char* belowHome)
{
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return v;
    const std::string home = homeDir();
    return home.empty() ? std::string() : home + belowHome;
}

// The home folder of the user's passwd entry, "" when there is none.
std::string passwdHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return {};
        return found->pw_dir;
    }
}

// Where the main program is mapped, as dladdr reports a module's base: the
// module that holds the program's own headers (the auxiliary vector's
// AT_PHDR), whether the program is position-independent or not.
const void* mainProgramBase()
{
    static const void* const base = [] {
        Dl_info info{};
        const auto headers = reinterpret_cast<const void*>(::getauxval(AT_PHDR));
        return headers && ::dladdr(headers, &info) != 0 ? info.dli_fbase : nullptr;
    }();
    return base;
}

}  // namespace

std::string homeDir()
{
    const char* h = std::getenv("HOME");
    if (h && h[0] == '/') return h;
    return passwdHome();
}

std::string homeDirProblem()
{
    if (!homeDir().empty()) return {};
    return "no home folder: HOME is not set and user " + std::to_string(::getuid()) +
           " has no home folder in the user database";
}

std::string configHome()
{
    return xdgFolder("XDG_CONFIG_HOME", "/.config");
}
std::string dataHome()
{
    return xdgFolder("XDG_DATA_HOME", "/.local/share");
}
std::string runtimeDir()
{
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    return v && v[0] == '/' ? v : std::string();
}

bool ensureDirectory(const std::string& dir)
{
    if (dir.empty()) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ensureDirectory(dir.substr(0, slash))) return false;
    if (::mkdir(dir.c_str(), 0700) == 0) return true;
    return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string dirName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string executablePath()
{
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string executableDir()
{
    return dirName(executablePath());
}

std::string modulePathOf(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0) return {};
    // The main program is reported by the name it was started with (argv[0]):
    // a bare name found through PATH would resolve against the working folder,
    // a link's path names the link's folder. The kernel's own record names
    // the real file.
    if (info.dli_fbase == mainProgramBase()) return executablePath();
    // A library is reported by the path it was opened with; one opened by a
    // relative path is resolved while that path still names it (callers ask
    // as the library loads).
    if (!info.dli_fname || !*info.dli_fname) return {};
    std::string name = info.dli_fname;
    if (name.front() != '/') {
        char* real = ::realpath(name.c_str(), nullptr);
        if (!real) return {};
        name = real;
        std::free(real);
    }
    return name;
}

std::string moduleDirOf(const void* address)
{
    return dirName(modulePathOf(address));
}

}  // namespace plat
