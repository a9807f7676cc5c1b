/*
 * Follows a command source on a thread of its own, splitting the bytes into lines in the owner's
 * Position so a restarted feed resumes where it stopped. For a regular file the Position also
 * keeps the byte offset and a running digest of what was read, which let restartIfRewritten tell
 * appended bytes from a rewritten file. An eventfd carries the stop signal: stop() writes it, and
 * both the FIFO poll in run() and pause() wake on it.
 */
#include "standins/common/command_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/export_guard.h"

namespace standin {

namespace {

// A line longer than this is garbage, not a command: it is dropped.
constexpr std::size_t kMaxLine = 1 << 20;

// Blank lines (only spaces, tabs or CR) and lines whose first other character is '#' count as
// comments.
bool isComment(std::string_view line)
{
    std::size_t i = line.find_first_not_of(" \t\r");
    return i == std::string_view::npos || line[i] == '#';
}

// One FNV-1a step per byte, continuing from `digest`, so reading in chunks gives the same value as
// hashing all the bytes at once.
uint64_t digestOf(uint64_t digest, const char* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        digest ^= static_cast<unsigned char>(bytes[i]);
        digest *= 1099511628211ull;
    }
    return digest;
}

int64_t changeNs(const struct stat& st)
{
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

CommandFeed::CommandFeed()
{
    // Non-blocking so stop() can drain it to zero with reads that end on EAGAIN.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CommandFeed::~CommandFeed()
{
    stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

bool CommandFeed::openSource()
{
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return false;
    if (S_ISFIFO(st.st_mode)) {
        // Read and write: the feed is a writer itself, so the FIFO never
        // reports an end when an outside writer closes it.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        isFifo_ = true;
    } else if (S_ISREG(st.st_mode)) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        isFifo_ = false;
        seenSize_ = seenChangeNs_ = -1;
        // A file rewritten while the feed was stopped starts over.
        if (fd_ >= 0 && !readPartUnchanged()) {
            position_->offset = 0;
            position_->digest = kEmptyDigest;
            position_->partial.clear();
        }
        // Resumes at the saved offset; a failed seek closes the source so run() opens it again
        // later.
        if (fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(position_->offset), SEEK_SET) < 0) closeSource();
    } else {
        if (!reportedBadSource_)
            std::fprintf(stderr, "stand-in: %s is neither a file nor a FIFO\n", path_.c_str());
        reportedBadSource_ = true;
        return false;
    }
    return fd_ >= 0;
}

bool CommandFeed::readPartUnchanged()
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    // A file now shorter than the bytes already read must have been rewritten.
    if (static_cast<uint64_t>(st.st_size) < position_->offset) return false;
    // Command files are small: the part read is read again and compared by
    // its digest.
    uint64_t digest = kEmptyDigest;
    uint64_t at = 0;
    char buf[4096];
    while (at < position_->offset) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(sizeof buf, position_->offset - at));
        ssize_t n = ::pread(fd_, buf, want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        digest = digestOf(digest, buf, static_cast<std::size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    // Remembered so restartIfRewritten skips this reread until the size or modification time
    // changes.
    seenSize_ = static_cast<int64_t>(st.st_size);
    seenChangeNs_ = changeNs(st);
    return digest == position_->digest;
}

void CommandFeed::restartIfRewritten()
{
    struct stat byPath {};
    struct stat open {};
    if (fd_ < 0 || isFifo_ || ::fstat(fd_, &open) != 0) return;
    // A missing path, or a different inode or device, means another file now sits at the path.
    const bool replaced =
        ::stat(path_.c_str(), &byPath) != 0 || byPath.st_ino != open.st_ino || byPath.st_dev != open.st_dev;
    if (!replaced) {
        // Unchanged since last looked at: nothing to check.
        if (static_cast<int64_t>(open.st_size) == seenSize_ && changeNs(open) == seenChangeNs_) return;
        if (readPartUnchanged()) return;
    }
    // Start over: offset and digest back to the empty state, the half line dropped, then the path
    // opened afresh.
    closeSource();
    position_->offset = 0;
    position_->digest = kEmptyDigest;
    position_->partial.clear();
    openSource();
}

void CommandFeed::closeSource()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool CommandFeed::readAvailable()
{
    if (fd_ < 0) return false;
    bool got = false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // 0 is end of file; -1 with EAGAIN means nothing more for now on the non-blocking
        // descriptor.
        if (n <= 0) break;
        got = true;
        // FIFO bytes cannot be read again, so only file reads move the offset and digest.
        if (!isFifo_) {
            position_->offset += static_cast<uint64_t>(n);
            position_->digest = digestOf(position_->digest, buf, static_cast<std::size_t>(n));
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                position_->pending.push_back(std::move(position_->partial));
                position_->partial.clear();
            } else if (position_->partial.size() < kMaxLine) {
                position_->partial += buf[i];
            }
        }
    }
    // An unfinished last line waits for its line end (a line may be
    // written in pieces).
    return got;
}

void CommandFeed::start(const std::string& path, Position* position, Handler handler, IsSetup isSetup)
{
    stop();
    path_ = path;
    position_ = position;
    reportedBadSource_ = false;
    handler_ = std::move(handler);
    // A position left from another path is reset, so switching files starts at offset 0.
    if (position_->path != path_) {
        *position_ = Position{};
        position_->path = path_;
    }
    stopping_ = false;
    if (openSource()) readAvailable();
    // Only the leading run of comment and setup lines runs here; the first other line stops it,
    // and the thread then takes that line and the rest.
    while (!position_->pending.empty() &&
           (isComment(position_->pending.front()) || isSetup(position_->pending.front()))) {
        std::string line = std::move(position_->pending.front());
        position_->pending.pop_front();
        runLine(line);
    }
    thread_ = std::thread([this] { run(); });
}

void CommandFeed::stop()
{
    if (!thread_.joinable()) {
        closeSource();
        return;
    }
    // Set before the eventfd write, so the woken thread sees it when it checks stopping().
    stopping_ = true;
    uint64_t one = 1;
    if (::write(stopFd_, &one, sizeof one) < 0) {
        // The counter cannot overflow from one write; nothing to do.
    }
    thread_.join();
    uint64_t drained = 0;
    // Drains the counter so the polls of a later start do not wake at once.
    while (::read(stopFd_, &drained, sizeof drained) > 0) {
    }
    closeSource();
}

bool CommandFeed::pause(std::chrono::milliseconds duration)
{
    if (stopping()) return false;
    pollfd p{stopFd_, POLLIN, 0};
    int ms = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(duration.count(), INT32_MAX)));
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return !stopping();
}

void CommandFeed::runLine(const std::string& line)
{
    if (isComment(line)) return;
    // A throwing handler is reported and the thread goes on with the next line.
    try {
        handler_(line);
    } catch (...) {
        plat::reportCaughtException("stand-in command");
    }
}

void CommandFeed::run()
{
    for (;;) {
        while (!position_->pending.empty()) {
            if (stopping()) return;
            std::string line = std::move(position_->pending.front());
            position_->pending.pop_front();
            runLine(line);
        }
        if (stopping()) return;
        if (fd_ < 0) {
            // The file or FIFO may be made after the program started.
            if (!pause(std::chrono::milliseconds(100))) return;
            if (openSource()) readAvailable();
            continue;
        }
        if (isFifo_) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            // Blocks until data arrives or stop() signals the eventfd.
            int r = ::poll(p, 2, -1);
            if (r < 0 && errno != EINTR) return;
            if (stopping()) return;
            readAvailable();
        } else {
            // A regular file is followed for lines appended to it; one
            // written anew is noticed before its bytes are taken as appended.
            restartIfRewritten();
            // Keeps reading at once while bytes come; otherwise checks again after 100 ms.
            if (readAvailable()) continue;
            if (!pause(std::chrono::milliseconds(100))) return;
        }
    }
}

}  // namespace standin
