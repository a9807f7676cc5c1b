// The command feed over a regular file: lines run only once whole, and a
// file written anew is read from its start whatever its new length.
#include "standins/common/command_feed.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using standin::CommandFeed;

namespace {

class Lines {
public:
    CommandFeed::Handler handler()
    {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_);
            lines_.push_back(line);
            cv_.notify_all();
        };
    }
    // Waits for n lines at most `ms`; the lines seen by then.
    std::vector<std::string> waitFor(std::size_t n, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return lines_.size() >= n; });
        return lines_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

void write(const std::string& path, const std::string& text, std::ios::openmode mode)
{
    std::ofstream out(path, std::ios::binary | mode);
    out << text;
}

std::string feedFile(const char* name)
{
    const std::string dir = std::string(std::getenv("BRELM_TEST_HOME")) + "/feeds";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

bool noSetup(std::string_view)
{
    return false;
}

}  // namespace

TEST(CommandFeed, FileWrittenAnewLongerThanWhatWasReadStartsOver)
{
    const std::string path = feedFile("rewritten");
    write(path, "event 1\n", std::ios::trunc);
    CommandFeed::Position pos;
    Lines got;
    CommandFeed feed;
    feed.start(path, &pos, got.handler(), noSetup);
    ASSERT_EQ(got.waitFor(1), std::vector<std::string>{"event 1"});

    // ">" in a shell: the file is emptied, then written longer than before.
    write(path, "event 2 with a longer line\nevent 3\n", std::ios::trunc);
    EXPECT_EQ(got.waitFor(3), (std::vector<std::string>{"event 1", "event 2 with a longer line", "event 3"}));
    feed.stop();

    // Written anew while the feed was stopped: the next start reads it all.
    write(path, "event 4 once more, longer than all before it\n", std::ios::trunc);
    feed.start(path, &pos, got.handler(), noSetup);
    EXPECT_EQ(got.waitFor(4).back(), "event 4 once more, longer than all before it");
    feed.stop();
}

TEST(CommandFeed, LineRunsOnlyOnceItsLineEndHasCome)
{
    const std::string path = feedFile("pieces");
    write(path, "setup 1\nevent 1", std::ios::trunc);
    CommandFeed::Position pos;
    Lines got;
    CommandFeed feed;
    feed.start(path, &pos, got.handler(), [](std::string_view line) { return line.starts_with("setup"); });
    ASSERT_EQ(got.waitFor(1), std::vector<std::string>{"setup 1"});
    // The unfinished line is not a command yet.
    EXPECT_EQ(got.waitFor(2, 500).size(), 1u);

    write(path, "23\n", std::ios::app);
    EXPECT_EQ(got.waitFor(2), (std::vector<std::string>{"setup 1", "event 123"}));
    write(path, "event", std::ios::app);
    feed.stop();
    // The piece read before the stop joins its rest after the next start.
    write(path, " 4\n", std::ios::app);
    feed.start(path, &pos, got.handler(), noSetup);
    EXPECT_EQ(got.waitFor(3), (std::vector<std::string>{"setup 1", "event 123", "event 4"}));
    feed.stop();
}
