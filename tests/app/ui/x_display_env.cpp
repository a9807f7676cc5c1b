// One QApplication on a virtual X display of its own for the whole test
// program: an Xvfb server started here (and ended here, by its process id).
// A notification area host (trayer) is started by the test that wants one.
// Without Xvfb the application runs offscreen and the X tests skip.
#include "x_display_env.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace xdisplay {

namespace {

pid_t gXvfb = -1;
pid_t gTrayer = -1;
bool gDisplay = false;

bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        const std::string dir = rest.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Starts Xvfb on a free display; the display's number, or -1.
int startXvfb()
{
    if (!onPath("Xvfb")) return -1;
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    gXvfb = pid;
    // The server writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return -1;
    return std::atoi(number.c_str());
}

void stop(pid_t& pid)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

class XDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
            std::filesystem::create_directories(run);
            std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        }
        const int display = startXvfb();
        if (display >= 0) {
            ::setenv("DISPLAY", std::string(":").append(std::to_string(display)).c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            // No desktop bus: the notification area is the X one.
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            gDisplay = true;
        } else {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "app_main_window_tray_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        app_.reset();
        stopTrayHost();
        stop(gXvfb);
    }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

}  // namespace

bool haveDisplay()
{
    return gDisplay;
}

bool startTrayHost()
{
    if (!gDisplay || !onPath("trayer")) return false;
    if (gTrayer > 0) return true;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        ::execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                 "120", "--height", "32", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    gTrayer = pid;
    return true;
}

void stopTrayHost()
{
    stop(gTrayer);
}

}  // namespace xdisplay
