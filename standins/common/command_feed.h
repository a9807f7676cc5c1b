// Reads a stand-in's commands, one a line, from a file or a FIFO that an
// environment variable names, so a person or a test can drive the simulated
// device from a shell while the host program runs. A line is run once its
// line end has come, never before (a line may be written in pieces). A
// regular file is read to its end and then followed for appended lines; one
// written anew (truncated, or another file at the path) is read again from
// its start. A FIFO is read as lines arrive and never sees an end (the feed
// holds a writing end itself, so writers may come and go). The reading
// thread stops promptly on stop().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace standin {

class CommandFeed {
public:
    // Where reading stopped; the owner keeps it across runs so that a feed
    // started again neither repeats nor loses commands.
    static constexpr uint64_t kEmptyDigest = 14695981039346656037ull;  // FNV-1a offset basis
    struct Position {
        std::string path;
        uint64_t offset = 0;              // bytes read from a regular file
        uint64_t digest = kEmptyDigest;   // of those bytes: tells a rewritten file
        std::string partial;              // an unfinished last line
        std::deque<std::string> pending;  // lines read but not yet run
    };
    using Handler = std::function<void(const std::string& line)>;
    using IsSetup = std::function<bool(std::string_view line)>;

    CommandFeed();
    ~CommandFeed();
    CommandFeed(const CommandFeed&) = delete;
    CommandFeed& operator=(const CommandFeed&) = delete;

    // Opens `path`, runs at once (on the caller's thread) the leading lines
    // that are already there and for which `isSetup` holds, then reads and
    // runs the rest on a thread of its own. `position` must outlive the run.
    void start(const std::string& path, Position* position, Handler handler, IsSetup isSetup);
    // Ends the reading thread; a command that waits (pause) ends its wait.
    void stop();
    bool running() const { return thread_.joinable(); }

    // For commands that wait: sleeps up to `duration`; false when the feed
    // is stopping.
    bool pause(std::chrono::milliseconds duration);

private:
    bool openSource();
    void closeSource();
    // A followed file that was rewritten (another file now at the path, or
    // bytes already read that changed, e.g. by ">") is read again from its
    // start.
    void restartIfRewritten();
    // True when the open file still starts with the bytes already read.
    bool readPartUnchanged();
    // Reads what is available without blocking; true when bytes came.
    bool readAvailable();
    void run();
    bool stopping() const { return stopping_.load(); }
    void runLine(const std::string& line);

    int stopFd_ = -1;
    int fd_ = -1;
    bool isFifo_ = false;
    bool reportedBadSource_ = false;
    // The file's size and change time when last looked at: the read part is
    // checked again only after they change.
    int64_t seenSize_ = -1;
    int64_t seenChangeNs_ = -1;
    std::atomic<bool> stopping_{false};
    std::string path_;
    Position* position_ = nullptr;
    Handler handler_;
    std::thread thread_;
};

}  // namespace standin
