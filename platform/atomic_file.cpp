#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace plat {
namespace {

constexpr std::size_t kSuffixBytes = 8;
constexpr const char* kTempEnd = ".tmp";

bool systemRandom(unsigned char* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::getrandom(out + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The same kernel pool through another door: it still answers where the
// system call is missing or filtered.
bool deviceRandom(unsigned char* out, std::size_t size)
{
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == size;
}

std::atomic<RandomSource> gRandomSource{&systemRandom};

// A name nobody can guess, or "" when no random bytes can be had: a fixed
// name would let one planted entry block every write.
std::string randomSuffix()
{
    unsigned char bytes[kSuffixBytes] = {};
    if (!gRandomSource.load()(bytes, sizeof bytes) && !deviceRandom(bytes, sizeof bytes)) return {};
    std::string out;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

struct Place {
    std::string dir;
    std::string base;
};

Place placeOf(const std::string& file)
{
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return {".", file};
    return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

// "." + base + "." + random hex + ".tmp"; the hex part has a fixed length,
// so another file's temporary names never match.
std::string tempName(const std::string& base, const std::string& suffix)
{
    return "." + base + "." + suffix + kTempEnd;
}

bool isTempNameOf(const std::string& name, const std::string& base)
{
    const std::string head = "." + base + ".";
    const std::string tail = kTempEnd;
    if (name.size() != head.size() + 2 * kSuffixBytes + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string hex = name.substr(head.size(), 2 * kSuffixBytes);
    return hex.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be opened or synced
// does not undo a rename that already happened.
void syncFolder(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeFileAtomic(const std::string& file, const std::string& text, mode_t mode)
{
    const Place place = placeOf(file);
    if (place.base.empty()) return false;

    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        const std::string suffix = randomSuffix();
        if (suffix.empty()) return false;
        tmp = place.dir + "/" + tempName(place.base, suffix);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolder(place.dir);
    return true;
}

void removeLeftoverTemporaries(const std::string& file)
{
    const Place place = placeOf(file);
    if (place.base.empty()) return;
    DIR* d = ::opendir(place.dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        // unlinkat never follows a link and refuses a folder.
        if (isTempNameOf(e->d_name, place.base)) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

RandomSource setRandomSource(RandomSource source)
{
    return gRandomSource.exchange(source ? source : &systemRandom);
}

}  // namespace plat
