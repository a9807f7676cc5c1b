// The named mutex that keeps a program to one instance per user: an
// exclusive lock on a file "<name>.lock" in the user's runtime folder
// ($XDG_RUNTIME_DIR, else the data folder), made with mode 0600 so no other
// user can hold it. The lock lasts until the object goes or the process
// ends, however it ends.
#pragma once

#include <string>
#include <system_error>

namespace plat {

class NamedMutex {
public:
    // Takes the lock when it is free. Raises std::system_error (errno and its
    // text) when the file cannot be made or locked for another reason.
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // True when another process holds the lock (the mutex "already existed").
    bool alreadyExists() const { return alreadyExists_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    bool alreadyExists_ = false;
    std::string path_;
};

}  // namespace plat
