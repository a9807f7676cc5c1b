#include "dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace plat {

DynamicLibrary::~DynamicLibrary()
{
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      lastError_(std::move(other.lastError_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& absolutePath)
{
    return openWith(absolutePath, RTLD_NOW | RTLD_LOCAL, "unknown error");
}

bool DynamicLibrary::openLoaded(const std::string& absolutePath)
{
    return openWith(absolutePath, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE,
                    absolutePath + ": not loaded in this process");
}

// `failure` is the error text when the system gives none (RTLD_NOLOAD of a
// library that is not loaded).
bool DynamicLibrary::openWith(const std::string& absolutePath, int flags, const std::string& failure)
{
    close();
    lastError_.clear();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        lastError_ = absolutePath + ": not an absolute path";
        return false;
    }
    ::dlerror();
    handle_ = ::dlopen(absolutePath.c_str(), flags);
    if (!handle_) {
        const char* e = ::dlerror();
        lastError_ = e ? e : failure;
        return false;
    }
    path_ = absolutePath;
    return true;
}

void DynamicLibrary::close()
{
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* DynamicLibrary::symbol(const char* name)
{
    if (!handle_) {
        lastError_ = "library not loaded";
        return nullptr;
    }
    ::dlerror();
    void* p = ::dlsym(handle_, name);
    if (!p) {
        const char* e = ::dlerror();
        lastError_ = e ? e : std::string("undefined symbol: ") + name;
    }
    return p;
}

std::string lastLoadErrorText()
{
    const char* e = ::dlerror();
    return e ? e : "";
}

}  // namespace plat
