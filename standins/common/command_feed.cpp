#include "standins/common/command_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace standin {

namespace {

// A line longer than this is garbage, not a command: it is dropped.
constexpr std::size_t kMaxLine = 1 << 20;

bool isComment(std::string_view line)
{
    std::size_t i = line.find_first_not_of(" \t\r");
    return i == std::string_view::npos || line[i] == '#';
}

}  // namespace

CommandFeed::CommandFeed()
{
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
        if (fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(position_->offset), SEEK_SET) < 0) closeSource();
    } else {
        if (!reportedBadSource_)
            std::fprintf(stderr, "stand-in: %s is neither a file nor a FIFO\n", path_.c_str());
        reportedBadSource_ = true;
        return false;
    }
    return fd_ >= 0;
}

void CommandFeed::restartIfRewritten()
{
    struct stat byPath {};
    struct stat open {};
    if (fd_ < 0 || isFifo_ || ::fstat(fd_, &open) != 0) return;
    const bool replaced =
        ::stat(path_.c_str(), &byPath) != 0 || byPath.st_ino != open.st_ino || byPath.st_dev != open.st_dev;
    const bool truncated = static_cast<uint64_t>(open.st_size) < position_->offset;
    if (!replaced && !truncated) return;
    closeSource();
    position_->offset = 0;
    position_->partial.clear();
    if (openSource()) readAvailable(true);
}

void CommandFeed::closeSource()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool CommandFeed::readAvailable(bool endIsLineEnd)
{
    if (fd_ < 0) return false;
    bool got = false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got = true;
        if (!isFifo_) position_->offset += static_cast<uint64_t>(n);
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                position_->pending.push_back(std::move(position_->partial));
                position_->partial.clear();
            } else if (position_->partial.size() < kMaxLine) {
                position_->partial += buf[i];
            }
        }
    }
    // A regular file that has ended: its last line needs no line end.
    if (endIsLineEnd && !isFifo_ && !position_->partial.empty()) {
        position_->pending.push_back(std::move(position_->partial));
        position_->partial.clear();
    }
    return got;
}

void CommandFeed::start(const std::string& path, Position* position, Handler handler, IsSetup isSetup)
{
    stop();
    path_ = path;
    position_ = position;
    reportedBadSource_ = false;
    handler_ = std::move(handler);
    if (position_->path != path_) {
        *position_ = Position{};
        position_->path = path_;
    }
    stopping_ = false;
    if (openSource()) readAvailable(true);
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
    stopping_ = true;
    uint64_t one = 1;
    if (::write(stopFd_, &one, sizeof one) < 0) {
        // The counter cannot overflow from one write; nothing to do.
    }
    thread_.join();
    uint64_t drained = 0;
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
    try {
        handler_(line);
    } catch (...) {
        std::fprintf(stderr, "stand-in: command failed\n");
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
            if (openSource()) readAvailable(true);
            continue;
        }
        if (isFifo_) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            int r = ::poll(p, 2, -1);
            if (r < 0 && errno != EINTR) return;
            if (stopping()) return;
            readAvailable(false);
        } else {
            // A regular file is followed for lines appended to it.
            if (readAvailable(true)) continue;
            if (!pause(std::chrono::milliseconds(100))) return;
            restartIfRewritten();
        }
    }
}

}  // namespace standin
