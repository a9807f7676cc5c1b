#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/settings/uVerInfo.h"
#include "platform/app_folders.h"
#include "tests/support/test_files.h"

using namespace velmora;

namespace fs = std::filesystem;

namespace {

using test_support::readWholeFile;

std::string writeTemp(const std::string& name, const std::string& bytes)
{
    return test_support::homeFile("verinfo", name, bytes);
}

template <typename T>
void putLe(std::string& s, size_t at, T v)
{
    for (size_t i = 0; i < sizeof(T); ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

const TFileVersionWords kZero{0, 0, 0, 0};

}  // namespace

TEST(VerInfo, ReadsTheRecordStampedIntoTheProgram)
{
    const TFileVersionWords expected{EXPECTED_VERSION_WORDS};
    EXPECT_EQ(velmora::BuiltVersionWords(), expected);
    EXPECT_EQ(velmora::GetFileVersionWords(plat::executablePath()), expected);
}

TEST(VerInfo, FilesWithoutARecordGiveZeros)
{
    const std::string self = readWholeFile(plat::executablePath());
    ASSERT_GT(self.size(), 4096u);

    // A copy of the program with its record's magic spoiled.
    std::string spoiled = self;
    const std::string magic = "BRLMVER1";
    ASSERT_NE(spoiled.find(magic), std::string::npos);
    for (size_t at = spoiled.find(magic); at != std::string::npos; at = spoiled.find(magic, at + 1))
        spoiled[at] = 'X';

    // Section headers moved past the end of the file / name table index out
    // of range.
    std::string farTable = self;
    putLe<uint64_t>(farTable, 0x28, uint64_t{1} << 40);
    std::string badIndex = self;
    putLe<uint16_t>(badIndex, 0x3E, 0xFFFF);
    std::string bigEndian = self;
    bigEndian[5] = 2;

    const std::string fifo = std::string(std::getenv("BRELM_TEST_HOME")) + "/verinfo-fifo";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing", "/nonexistent/file"},
        {"folder", plat::executableDir()},
        {"empty", writeTemp("empty", "")},
        {"text", writeTemp("text", "not a program at all\n")},
        {"truncated", writeTemp("truncated", self.substr(0, 100))},
        {"headerOnly", writeTemp("header", self.substr(0, 64))},
        {"spoiledMagic", writeTemp("spoiled", spoiled)},
        {"farSectionTable", writeTemp("far", farTable)},
        {"badNameIndex", writeTemp("badindex", badIndex)},
        {"bigEndian", writeTemp("bigendian", bigEndian)},
        {"fifo", fifo},
        {"device", "/dev/zero"},
    };
    for (const auto& c : cases) EXPECT_EQ(velmora::GetFileVersionWords(c.path), kZero) << c.name;
    // A program of the system has no such record either.
    if (fs::exists("/usr/bin/true")) {
        EXPECT_EQ(velmora::GetFileVersionWords("/usr/bin/true"), kZero);
    }
}
