// Helpers for the client tests: the stand-ins' control exports (bound from
// the very files the program's loader opens), pumping the main thread's
// event loop, call logs, a watchdog and temporary folders.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_folders.h"
#include "platform/dynamic_library.h"
#include "tests/support/test_files.h"

namespace clients_test {

using test_support::binPath;
using test_support::TempDir;
using test_support::twoCallText;

inline bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs the main thread's event loop until `done` holds or the limit passes.
template <class P>
bool pumpUntil(P&& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pumpFor(std::chrono::milliseconds time)
{
    pumpUntil([] { return false; }, time);
}

// Ends the program when a step that must not hang (a Done while a library
// thread delivers) does not finish in time, instead of hanging the run.
class Watchdog {
public:
    explicit Watchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::shared_future<void> stop = stop_.get_future().share();
        thread_ = std::thread([stop, what, limit] {
            if (stop.wait_for(limit) == std::future_status::ready) return;
            std::fprintf(stderr, "watchdog: %s did not return within %lld s (deadlock)\n", what,
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(3);
        });
    }
    ~Watchdog()
    {
        stop_.set_value();
        thread_.join();
    }

private:
    std::promise<void> stop_;
    std::thread thread_;
};

// The names of the calls in a stand-in's call log ("QV_Connect(1)=0" ->
// "QV_Connect"), in order.
inline std::vector<std::string> callNames(const std::string& log)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (!line.empty()) names.push_back(line.substr(0, line.find('(')));
        start = end + 1;
    }
    return names;
}

inline std::vector<std::string> logLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        if (end > start) lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline int countOf(const std::vector<std::string>& names, const std::string& name)
{
    int n = 0;
    for (const std::string& s : names) n += s == name ? 1 : 0;
    return n;
}

// Standard output written while `f` runs.
inline std::string captureStdout(const std::function<void()>& f)
{
    std::fflush(stdout);
    char name[] = "/tmp/clients-stdout-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0) return "<no capture>";
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    f();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string text;
    ::lseek(file, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(file);
    ::unlink(name);
    return text;
}

}  // namespace clients_test
