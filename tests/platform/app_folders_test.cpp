#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/platform/no_home.h"

using namespace plat;

TEST(AppFolders, FollowXdgVariables)
{
    EXPECT_EQ(configHome(), std::getenv("XDG_CONFIG_HOME"));
    EXPECT_EQ(dataHome(), std::getenv("XDG_DATA_HOME"));
    std::string saved = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // invalid: ignored
    EXPECT_EQ(dataHome(), homeDir() + "/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(dataHome(), homeDir() + "/.local/share");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(AppFolders, EnsureDirectoryMakesParents)
{
    std::string d = dataHome() + "/a/b/c";
    EXPECT_TRUE(ensureDirectory(d));
    EXPECT_TRUE(ensureDirectory(d));
    struct stat st {};
    ASSERT_EQ(stat(d.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(ensureDirectory(""));
}

TEST(AppFolders, ProgramAndModulePaths)
{
    std::string exe = executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_NE(exe.find("platform_tests"), std::string::npos);
    EXPECT_EQ(executableDir(), dirName(exe));
    // A function of this program lies in the program itself.
    EXPECT_EQ(modulePathOf(reinterpret_cast<const void*>(&executablePath)), exe);
    EXPECT_EQ(dirName("/a/b"), "/a");
    EXPECT_EQ(dirName("/a"), "/");
    EXPECT_EQ(dirName("a"), "");
}

TEST(AppFolders, HomeComesFromThePasswdEntryAndIsNeverASharedFolder)
{
    if (!nohome::canRun()) GTEST_SKIP() << "needs root to act as a user without a passwd entry";
    // HOME unset: the passwd entry's folder.
    const std::string savedHome = std::getenv("HOME");
    unsetenv("HOME");
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(homeDir(), pw->pw_dir);
    EXPECT_EQ(homeDirProblem(), "");
    setenv("HOME", savedHome.c_str(), 1);

    // Neither HOME nor a passwd entry: no folder at all, and a reason.
    const std::string failed = nohome::runAsUserWithoutHome([] {
        std::string bad;
        if (!homeDir().empty()) bad += "home " + homeDir() + "; ";
        if (!configHome().empty()) bad += "config " + configHome() + "; ";
        if (!dataHome().empty()) bad += "data " + dataHome() + "; ";
        if (homeDirProblem().find("no home folder") == std::string::npos) bad += "no reason given; ";
        // The XDG variables still count on their own.
        setenv("XDG_DATA_HOME", "/srv/data", 1);
        if (dataHome() != "/srv/data") bad += "XDG_DATA_HOME ignored; ";
        return bad;
    });
    EXPECT_EQ(failed, "");
}
