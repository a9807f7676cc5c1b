#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

std::string testDir()
{
    std::string dir = std::string(getenv("BRELM_TEST_HOME")) + "/atomic";
    ::mkdir(getenv("BRELM_TEST_HOME"), 0700);
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    if (d) ::closedir(d);
    return names;
}

}  // namespace

TEST(AtomicFileTest, ReplacesContentWithTheGivenModeAndLeavesNoTemporaryFile)
{
    const std::string dir = testDir() + "/modes";
    ::mkdir(dir.c_str(), 0700);
    const mode_t oldMask = ::umask(022);
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"secret", 0600}, Case{"shared", 0644}}) {
        const std::string file = dir + "/" + c.name;
        std::ofstream(file) << "old content that is longer";
        ASSERT_TRUE(plat::writeFileAtomic(file, std::string("new\0text", 8), c.mode)) << c.name;
        EXPECT_EQ(test_support::readWholeFile(file), std::string("new\0text", 8)) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // A new file replaces the old one, so the mode is the one asked for.
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.name;
    }
    ::umask(oldMask);
    EXPECT_EQ(entries(dir).size(), 2u);
}

TEST(AtomicFileTest, FailureLeavesTheTargetAndNoTemporaryFile)
{
    const std::string dir = testDir() + "/fail";
    ::mkdir(dir.c_str(), 0700);
    // The target is a folder: the rename fails after the text was written.
    const std::string target = dir + "/target";
    ::mkdir(target.c_str(), 0700);
    EXPECT_FALSE(plat::writeFileAtomic(target, "text"));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"target"});
    // No folder to write into.
    EXPECT_FALSE(plat::writeFileAtomic(dir + "/missing/file", "text"));
    EXPECT_FALSE(plat::writeFileAtomic(dir + "/", "text"));
}

namespace {
int gFailedDraws = 0;
bool failingSource(unsigned char*, std::size_t)
{
    ++gFailedDraws;
    return false;
}
}  // namespace

TEST(AtomicFileTest, AFailingRandomSourceNeverGivesAFixedTemporaryName)
{
    const std::string dir = testDir() + "/random";
    ::mkdir(dir.c_str(), 0700);
    const std::string file = dir + "/target";
    // Taken: the name that bytes left at zero would give.
    ::mkdir((dir + "/.target.0000000000000000.tmp").c_str(), 0700);
    gFailedDraws = 0;
    const plat::RandomSource previous = plat::setRandomSource(&failingSource);
    const bool first = plat::writeFileAtomic(file, "one");
    const bool second = plat::writeFileAtomic(file, "two");
    plat::setRandomSource(previous);
    EXPECT_GT(gFailedDraws, 0);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(test_support::readWholeFile(file), "two");
}
