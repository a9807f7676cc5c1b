#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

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

TEST_F(RegistryStoreTest, TextValuesKeepTheirFileForm)
{
    // A key file as users have it on disk: every escape the format has.
    const std::string stored = std::string("[") + kKey +
                               "]\n"
                               "Text=\"a\\\\b \\\"q\\\" l1\\nl2\\r\\0 \tc\"\n";
    using namespace std::string_literals;
    const std::string plain = "a\\b \"q\" l1\nl2\r\0 \tc"s;
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    test_support::writeFile(k->path(), stored);
    std::string s;
    ASSERT_TRUE(k->readString("text", s));
    EXPECT_EQ(s, plain);
    // Written again, the value gives the same file.
    ASSERT_TRUE(k->deleteValue("Text"));
    ASSERT_TRUE(k->writeString("Text", plain));
    EXPECT_EQ(test_support::readWholeFile(k->path()), stored);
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
            for (int n = 0; n < 25; ++n)
                key->writeInt("v" + std::to_string(t).append("_").append(std::to_string(n)), n);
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

TEST_F(RegistryStoreTest, AWriteThatCannotTakeItsLockFailsAndWritesNothing)
{
    const std::string config = getenv("XDG_CONFIG_HOME");
    const std::string elsewhere = config + "/elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    const std::string linkTarget = elsewhere + "/made-by-the-lock";
    struct Case {
        const char* what;
        std::function<int(const std::string&)> plant;
    };
    const Case cases[] = {
        {"a link to a missing file",
         [&](const std::string& p) { return ::symlink(linkTarget.c_str(), p.c_str()); }},
        {"a link to a folder", [&](const std::string& p) { return ::symlink(elsewhere.c_str(), p.c_str()); }},
        {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700); }},
    };
    const char* kNewKey = "Software\\brelm\\regtest-new";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryKey::deleteKey(kKey);
        auto k = RegistryKey::open(kKey, true);
        ASSERT_TRUE(k);
        ASSERT_TRUE(k->writeInt("a", 1));
        const std::string lock = k->path() + ".lock";
        const std::string newLock = RegistryKey::filePathFor(kNewKey) + ".lock";
        for (const std::string& p : {lock, newLock}) {
            ::unlink(p.c_str());
            ASSERT_EQ(c.plant(p), 0);
        }

        EXPECT_FALSE(k->writeInt("a", 2));
        EXPECT_FALSE(k->writeInts({{"a", 3}, {"b", 4}}));
        EXPECT_FALSE(k->writeString("s", "text"));
        EXPECT_FALSE(k->deleteValue("a"));
        EXPECT_FALSE(RegistryKey::deleteKey(kKey));
        EXPECT_FALSE(RegistryKey::open(kNewKey, true).has_value());
        EXPECT_FALSE(RegistryKey::keyExists(kNewKey));
        int32_t v = 0;
        EXPECT_TRUE(k->readInt("a", v));
        EXPECT_EQ(v, 1);
        EXPECT_EQ(k->valueNames(), std::vector<std::string>{"a"});
        struct stat st {};
        EXPECT_NE(::lstat(linkTarget.c_str(), &st), 0) << "the lock link was followed";

        for (const std::string& p : {lock, newLock})
            if (::unlink(p.c_str()) != 0) ::rmdir(p.c_str());
    }
}

TEST_F(RegistryStoreTest, AKeyFileThatIsALinkIsNeverRead)
{
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    const std::string other = std::string(getenv("XDG_CONFIG_HOME")) + "/other-users.reg";
    const std::string otherText = "[Software\\other]\ntoken=\"secret\"\n";
    std::ofstream(other) << otherText;
    ASSERT_EQ(::unlink(k->path().c_str()), 0);
    ASSERT_EQ(::symlink(other.c_str(), k->path().c_str()), 0);

    std::string s;
    EXPECT_FALSE(k->readString("token", s));
    EXPECT_FALSE(k->valueExists("token"));
    EXPECT_TRUE(k->valueNames().empty());
    // The next write makes the key a file of its own, without the link's values.
    ASSERT_TRUE(k->writeInt("a", 1));
    struct stat st {};
    ASSERT_EQ(::lstat(k->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(k->valueNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(test_support::readWholeFile(other), otherText);
}

TEST_F(RegistryStoreTest, AWriteRemovesWhatAKilledWriterLeftBehind)
{
    auto k = RegistryKey::open(kKey, true);
    ASSERT_TRUE(k);
    const std::string dir = k->path().substr(0, k->path().rfind('/'));
    const std::string victim = dir + "/victim.txt";
    std::ofstream(victim) << "keep me";
    // Temporary files of this key that writers killed mid-write left.
    const std::string leftFile = dir + "/.regtest.reg.0123456789abcdef.tmp";
    const std::string leftLink = dir + "/.regtest.reg.fedcba9876543210.tmp";
    std::ofstream(leftFile) << "half a";
    ASSERT_EQ(::symlink(victim.c_str(), leftLink.c_str()), 0);
    // Not this key's: another key's temporary file and a name of another shape.
    const std::string others[] = {dir + "/.regtest2.reg.0123456789abcdef.tmp",
                                  dir + "/.regtest.reg.note.tmp"};
    for (const auto& o : others) std::ofstream(o) << "x";

    ASSERT_TRUE(k->writeInt("a", 1));
    struct stat st {};
    EXPECT_NE(::lstat(leftFile.c_str(), &st), 0);
    EXPECT_NE(::lstat(leftLink.c_str(), &st), 0);
    EXPECT_EQ(::stat(victim.c_str(), &st), 0) << "the link's target went too";
    for (const auto& o : others) {
        EXPECT_EQ(::lstat(o.c_str(), &st), 0) << o;
        ::unlink(o.c_str());
    }
    ::unlink(victim.c_str());
}
