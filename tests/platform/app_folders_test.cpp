#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

namespace {

namespace fs = std::filesystem;

// The lines a program printed, started from `file` with `argv0` as its name,
// in `workDir`, with PATH naming the program's folder first (as a shell that
// found it there starts it).
std::vector<std::string> linesOf(const fs::path& file, const std::string& argv0, const fs::path& workDir)
{
    std::vector<std::string> vars{"PATH=" + fs::path(file).parent_path().string() + ":/usr/bin:/bin"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PATH=", 0) != 0) vars.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string name = argv0;
    char* argv[] = {name.data(), nullptr};
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(workDir.c_str()) == 0) ::execve(file.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

}  // namespace

// A program finds its own file, not the name it was started by: by a bare
// name through PATH from a working folder that holds entries of its own and
// its picture helper's names, or through a link in another folder. The
// probe's folder, the folder of the module holding its code and its helper
// are those of its real file, and a picture goes to the real helper (the
// planted one would leave a mark).
TEST(AppFolders, AProgramFindsItsRealFolderHoweverItWasStarted)
{
    const fs::path home = std::getenv("BRELM_TEST_HOME");
    const fs::path folder = home / "probe-bin", planted = home / "planted", links = home / "links";
    for (const fs::path& d : {folder, planted, links}) fs::create_directories(d);
    const fs::path probe = folder / "platform_folder_probe";
    fs::copy_file(BRELM_FOLDER_PROBE, probe, fs::copy_options::overwrite_existing);
    fs::copy_file(BRELM_PICTURE_HELPER, folder / "sorvane-pictures", fs::copy_options::overwrite_existing);
    for (const char* name : {"platform_folder_probe", "sorvane-pictures"}) {
        std::ofstream(planted / name) << "#!/bin/sh\necho ran > '" << (planted / "ran").string() << "'\n";
        fs::permissions(planted / name, fs::perms::owner_all);
    }
    std::error_code ec;
    fs::remove(links / "probe-link", ec);
    fs::create_symlink(probe, links / "probe-link");

    const std::string real = fs::canonical(folder).string();
    const std::vector<std::string> expected{real, real, real + "/sorvane-pictures", "failed"};
    struct Case {
        const char* what;
        fs::path file;
        std::string argv0;
        fs::path workDir;
    };
    const Case cases[] = {
        {"a bare name through PATH, planted names in the working folder", probe, "platform_folder_probe",
         planted},
        {"a link in another folder", links / "probe-link", (links / "probe-link").string(), planted},
        {"a link by a relative path from its folder", links / "probe-link", "./probe-link", links},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linesOf(c.file, c.argv0, c.workDir), expected);
        EXPECT_FALSE(fs::exists(planted / "ran")) << "a planted program ran";
        fs::remove(planted / "ran", ec);
    }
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
