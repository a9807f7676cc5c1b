// Runs a check as a user that has neither HOME nor a passwd entry: in a
// child process that drops to an unused user id (needs root; otherwise the
// caller skips). The check answers "" when it passed, else what failed.
#pragma once

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace nohome {

inline bool canRun()
{
    return ::geteuid() == 0;
}

// "" when the check passed in the child; otherwise its message.
inline std::string runAsUserWithoutHome(const std::function<std::string()>& check)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(pipeFds[0]);
        uid_t uid = 54321;
        while (::getpwuid(uid)) ++uid;
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
        std::string msg;
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            msg = "cannot drop to an unused user";
        else
            msg = check();
        if (!msg.empty() && ::write(pipeFds[1], msg.data(), msg.size()) < 0) msg = "?";
        ::_exit(msg.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "the child died: " + out;
    if (WEXITSTATUS(status) != 0 && out.empty()) return "the child failed";
    return out;
}

}  // namespace nohome
