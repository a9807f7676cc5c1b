#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/app_folders.h"

namespace plat {

NamedMutex::NamedMutex(const std::string& name)
{
    std::string dir = runtimeDir();
    if (dir.empty()) dir = dataHome() + "/brelm";
    if (!ensureDirectory(dir)) throw std::system_error(errno, std::generic_category(), dir);
    path_ = dir + "/" + name + ".lock";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path_);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            alreadyExists_ = true;
            return;
        }
        ::close(fd_);
        fd_ = -1;
        throw std::system_error(err, std::generic_category(), path_);
    }
}

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
