// Runs of the real program for the start-up tests: a folder laid out like the
// output folder (the program and the libraries it loads, some left out or
// swapped), the process started with its own environment, and its exit.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace program_run {

namespace fs = std::filesystem;

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hard links where the file system allows them (the program finds its folder
// through the link it was started by), copies elsewhere.
inline void place(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The program's folder: velmora, the four libraries, the chip library's
// picture helper and languages/. `libs` maps a library file name to the
// file to use; an empty path leaves it out.
inline void layOut(const fs::path& folder, const fs::path& binDir, std::map<std::string, fs::path> libs)
{
    fs::create_directories(folder);
    place(binDir / "velmora", folder / "velmora");
    place(binDir / "sorvane-pictures", folder / "sorvane-pictures");
    for (const auto& [name, file] : libs)
        if (!file.empty()) place(file, folder / name);
    fs::copy(binDir / "languages", folder / "languages",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

struct Process {
    pid_t pid = -1;
    std::string out, err;  // files with standard output and error
};

// How a person started it: the name the program is given (argv[0]; empty:
// the path it is started from) and the working folder (empty: this one's).
// A shell that finds "velmora" through PATH starts the file it found with
// the bare name.
struct StartAs {
    std::string argv0;
    fs::path workDir;
};

// Starts `program` with this process's environment plus `env`.
inline Process start(const fs::path& program, const std::map<std::string, std::string>& env,
                     const fs::path& logDir, const StartAs& as = {})
{
    Process p;
    fs::create_directories(logDir);
    p.out = (logDir / "stdout").string();
    p.err = (logDir / "stderr").string();
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        if (!env.count(var.substr(0, var.find('=')))) vars.push_back(var);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string name = as.argv0.empty() ? path : as.argv0;
    char* argv[] = {name.data(), nullptr};
    p.pid = ::fork();
    if (p.pid == 0) {
        (void)!std::freopen(p.out.c_str(), "w", stdout);
        (void)!std::freopen(p.err.c_str(), "w", stderr);
        if (!as.workDir.empty() && ::chdir(as.workDir.c_str()) != 0) ::_exit(126);
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return p;
}

// The exit status (as waitpid gives it) or -1 when the process did not end
// in time; it is then killed.
inline int waitExit(Process& p, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(p.pid, &status, WNOHANG) == p.pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(p.pid, SIGKILL);
    ::waitpid(p.pid, &status, 0);
    return -1;
}

template <class P>
bool waitFor(P&& done, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace program_run
