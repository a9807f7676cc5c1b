#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

using plat::RegistryKey;

namespace {
const char* kKey = "Software\\brelm\\regtest";
}

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { RegistryKey::deleteKey(kKey); }
    void TearDown() override { RegistryKey::deleteKey(kKey); }
};

TEST_F(RegistryStoreTest, OpenForReadingDoesNotCreate)
{
    EXPECT_FALSE(RegistryKey::open(kKey, false).has_value());
    EXPECT_FALSE(RegistryKey::keyExists(kKey));
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k.has_value());
    EXPECT_TRUE(RegistryKey::keyExists(kKey));
    EXPECT_TRUE(RegistryKey::open(kKey, false).has_value());
}

TEST_F(RegistryStoreTest, KeyMapsToFileBelowConfigHome)
{
    std::string f = RegistryKey::filePathFor("Software\\Brelm\\Lintara");
    EXPECT_EQ(f, std::string(getenv("XDG_CONFIG_HOME")) + "/brelm/lintara.reg");
    // Case-insensitive key names reach the same file.
    EXPECT_EQ(f, RegistryKey::filePathFor("software\\BRELM\\lintara"));
    // A key name cannot climb out of the store.
    EXPECT_EQ(RegistryKey::filePathFor("Software\\..\\..\\etc"), "");
    EXPECT_EQ(RegistryKey::filePathFor(""), "");
}

TEST_F(RegistryStoreTest, TypedValuesPersistAcrossOpens)
{
    {
        auto k = RegistryKey::open(kKey, true);
        ASSERT_TRUE(k);
        EXPECT_TRUE(k->writeInt("AgeBottom", -3));
        EXPECT_TRUE(k->writeString("Url", "http://x/\"q\"\\\nline"));
        EXPECT_TRUE(k->writeInt("big", static_cast<int32_t>(0x80000000u)));
    }
    auto k = RegistryKey::open(kKey, false);
    ASSERT_TRUE(k);
    int32_t i = 0;
    std::string s;
    EXPECT_TRUE(k->readInt("agebottom", i));  // names are case-insensitive
    EXPECT_EQ(i, -3);
    EXPECT_TRUE(k->readInt("BIG", i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(k->readString("URL", s));
    EXPECT_EQ(s, "http://x/\"q\"\\\nline");
    // A read of the other type fails and leaves the out value alone.
    i = 7;
    EXPECT_FALSE(k->readInt("Url", i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(k->readString("AgeBottom", s));
    EXPECT_FALSE(k->readInt("missing", i));
    // Rewriting with another type replaces the value; the first spelling stays.
    EXPECT_TRUE(k->writeString("AGEBOTTOM", "x"));
    EXPECT_FALSE(k->readInt("agebottom", i));
    auto names = k->valueNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "AgeBottom"), names.end());
    EXPECT_TRUE(k->deleteValue("agebottom"));
    EXPECT_FALSE(k->valueExists("AgeBottom"));
}

TEST_F(RegistryStoreTest, DamagedLinesAreIgnored)
{
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    {
        std::ofstream out(k->path(), std::ios::app);
        out << "garbage\nbad=dword:xyz\nok=dword:0000000a\nq=\"unterminated\n";
    }
    int32_t i = 0;
    EXPECT_FALSE(k->readInt("bad", i));
    EXPECT_TRUE(k->readInt("ok", i));
    EXPECT_EQ(i, 10);
    EXPECT_FALSE(k->valueExists("q"));
    EXPECT_FALSE(k->writeInt("a=b", 1));
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing)
{
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            auto key = RegistryKey::open(kKey, true);
            for (int n = 0; n < 25; ++n) key->writeInt("v" + std::to_string(t) + "_" + std::to_string(n), n);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(k->valueNames().size(), 100u);
}

TEST_F(RegistryStoreTest, BatchWriteAndUnchangedWritesLeaveTheFileAlone)
{
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->writeInts({{"a", 1}, {"b", -2}}));
    int32_t v = 0;
    EXPECT_TRUE(k->readInt("b", v));
    EXPECT_EQ(v, -2);
    struct stat before {};
    ASSERT_EQ(stat(k->path().c_str(), &before), 0);
    // Same values again: no new file replaces the old one.
    ASSERT_TRUE(k->writeInts({{"A", 1}, {"b", -2}}));
    struct stat after {};
    ASSERT_EQ(stat(k->path().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(k->writeInts({{"ok", 1}, {"bad=name", 2}}));
    EXPECT_FALSE(k->valueExists("ok"));
}

TEST_F(RegistryStoreTest, WriteNeverFollowsALinkPlantedBesideTheKey)
{
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    const std::string victim = std::string(getenv("XDG_CONFIG_HOME")) + "/victim.txt";
    std::ofstream(victim) << "keep me";
    // A link at the name the store once used for its temporary file.
    const std::string planted = k->path() + ".tmp";
    ::unlink(planted.c_str());
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);

    ASSERT_TRUE(k->writeString("name", "value"));
    std::string text;
    std::getline(std::ifstream(victim), text);
    EXPECT_EQ(text, "keep me");
    std::string read;
    EXPECT_TRUE(k->readString("name", read));
    EXPECT_EQ(read, "value");
    struct stat st {};
    ASSERT_EQ(::lstat(k->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ::unlink(planted.c_str());
}

TEST_F(RegistryStoreTest, DeletingAKeyKeepsTheLockOthersHold)
{
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->writeInt("a", 1));
    const std::string lockFile = k->path() + ".lock";
    // Another process's view: the lock file it has open (and may hold).
    int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct stat heldStat {};
    ASSERT_EQ(::fstat(held, &heldStat), 0);

    ASSERT_TRUE(RegistryKey::deleteKey(kKey));
    EXPECT_FALSE(RegistryKey::keyExists(kKey));
    auto again = RegistryKey::open(kKey, true);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->writeInt("b", 2));

    // Writers after the deletion lock the very file the holder has open, so
    // the holder's lock still excludes them.
    struct stat now {};
    ASSERT_EQ(::stat(lockFile.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, heldStat.st_ino);
    EXPECT_EQ(now.st_dev, heldStat.st_dev);
    ::close(held);
}
