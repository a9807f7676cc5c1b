// Reads a stand-in's commands, one a line, from a file or a FIFO that an
// environment variable names, so a person or a test can drive the simulated
// device from a shell while the host program runs. A regular file is read
// to its end and then followed for appended lines; a FIFO is read as lines
// arrive and never sees an end (the feed holds a writing end itself, so
// writers may come and go). The reading thread stops promptly on stop().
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
    struct Position {
        std::string path;
        uint64_t offset = 0;              // bytes read from a regular file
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
    // A followed file that was rewritten (shorter than what was read, or
    // another file now at the path) is read again from its start.
    void restartIfRewritten();
    // Reads what is available without blocking; true when bytes came.
    bool readAvailable(bool endIsLineEnd);
    void run();
    bool stopping() const { return stopping_.load(); }
    void runLine(const std::string& line);

    int stopFd_ = -1;
    int fd_ = -1;
    bool isFifo_ = false;
    bool reportedBadSource_ = false;
    std::atomic<bool> stopping_{false};
    std::string path_;
    Position* position_ = nullptr;
    Handler handler_;
    std::thread thread_;
};

}  // namespace standin
