#include "app_folders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace plat {
namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // XDG: a relative path in these variables is invalid and is ignored.
    if (v && v[0] == '/') return v;
    return fallback;
}

}  // namespace

std::string homeDir()
{
    const char* h = std::getenv("HOME");
    if (h && h[0] == '/') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string configHome()
{
    return envOr("XDG_CONFIG_HOME", homeDir() + "/.config");
}
std::string dataHome()
{
    return envOr("XDG_DATA_HOME", homeDir() + "/.local/share");
}
std::string runtimeDir()
{
    return envOr("XDG_RUNTIME_DIR", "");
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
    if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::string name = info.dli_fname;
    // The main program is reported by the name it was started with.
    if (name.empty() || name.front() != '/') {
        char* real = ::realpath(name.c_str(), nullptr);
        if (!real) return executablePath();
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
