// bench_startup: the program as a person meets it, timed from outside.
//  1. start to tray icon shown: velmora started until its window sits in the
//     notification area and the event loop runs (aim 300 ms);
//  2. resident memory a second after that, idle (aim 60 MB);
//  3. the licence road: MRZ laid on the simulated scanner until the verdict's
//     post arrives, the chip read over BAP through real PC/SC (the chip rig,
//     scripts/chip-rig, with the test chip) by the real libsorvane.so; and the
//     same with the test chip library (no card), which shows the program's
//     own share.
// Without a display it starts Xvfb with trayer as the notification area.
// Plain timing main; time a Release build for meaningful figures
// (BENCH_BIN_DIR=<its bin folder>; its chip library then in
// BENCH_CHIP_LIBRARY_DIR, a library built the same way).
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/uProgSettings.h"
#include "channel_support.h"
#include "mrz_client/uLintaraHandler.h"
#include "test_chip.h"
#include "tests/app/licence_chip.h"
#include "tests/app/output/test_server.h"
#include "tests/app/program_run.h"
#include "vpcd_card.h"

namespace fs = std::filesystem;
using namespace program_run;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the list by value so sorting leaves the caller's copy alone; with an even count it picks
// the upper middle value (4 values give index 2), and an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Reads the kernel's status file for the process and parses the VmRSS figure in kilobytes; atol
// skips the spaces after the six-character prefix. Gives -1 when the file cannot be read or has no
// such line.
long rssKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Forks and runs a helper found through PATH, with its output discarded. The parent returns at
// once with the pid and does not wait; main kills and reaps these helpers at its end.
pid_t spawnQuiet(std::vector<std::string> args)
{
    const pid_t pid = ::fork();
    // _exit in the child avoids running the parent's exit handlers or flushing stdio state
    // inherited from it.
    if (pid == 0) {
        (void)!std::freopen("/dev/null", "w", stdout);
        (void)!std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// One isolated run: its folder and the environment the program gets, with home, config, data and
// runtime folders, simulator command files and the ready file all under base.
struct Run {
    fs::path base;
    std::map<std::string, std::string> env;
};

// Only the run folder is created here; the root is unique per benchmark process, so names never
// clash with an earlier benchmark.
Run freshRun(const fs::path& root, const std::string& name)
{
    Run r;
    r.base = root / name;
    fs::create_directories(r.base / "run");
    // Owner-only access (0700), as the XDG base directory rules require for a runtime folder.
    fs::permissions(r.base / "run", fs::perms::owner_all, fs::perm_options::replace);
    r.env = {{"HOME", (r.base / "home").string()},
             {"XDG_CONFIG_HOME", (r.base / "config").string()},
             {"XDG_DATA_HOME", (r.base / "data").string()},
             {"XDG_RUNTIME_DIR", (r.base / "run").string()},
             {"QUORVIX_SIM_COMMANDS", (r.base / "scanner.cmd").string()},
             {"DREMLIN_SIM_COMMANDS", (r.base / "eid.cmd").string()},
             {"BRELM_READY_FILE", (r.base / "ready").string()},
             {"BRELM_FIXED_NOW", "2024-06-01 12:00:00"},
             {"ASAN_OPTIONS", "detect_leaks=0"}};
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before the program is started.
    std::ofstream(r.base / "scanner.cmd") << "units 1\nnfc 0 Reader\n";
    std::ofstream(r.base / "eid.cmd") << "readers 1\n";
    return r;
}

// Points XDG_CONFIG_HOME at the run's config folder only for the SaveSettings call, then sets it
// back. When it was unset before, it is left set to an empty string.
void writeSettings(const Run& r, const std::string& url)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", r.env.at("XDG_CONFIG_HOME").c_str(), 1);
    velmora::TProgSettings s;
    s.LastScannerName = "Quorvix Simulator 1";
    s.LastScannerID = 0;
    // An empty URL turns output off. The licence road passes the test server's URL so that
    // verdicts are posted to it.
    s.useOutput = !url.empty();
    s.outputUrl = url;
    velmora::SaveSettings(s);
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// Sends SIGTERM and waits up to ten seconds for the process to exit.
void stop(Process& p)
{
    ::kill(p.pid, SIGTERM);
    waitExit(p, 10s);
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // no buffered text for the children to inherit
    // BENCH_BIN_DIR times another build's program (e.g. a Release one).
    const fs::path bin = std::getenv("BENCH_BIN_DIR") ? std::getenv("BENCH_BIN_DIR") : BRELM_BIN_DIR;
    // Naming the folder by pid keeps benchmarks that run at the same time apart; it is removed at
    // the end.
    const fs::path root = fs::temp_directory_path() / ("bench-startup-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::vector<pid_t> helpers;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (display.empty()) {
        // Display number 150 + pid % 50, so :150 to :199; pid 12345 gives :195.
        display = ":" + std::to_string(150 + ::getpid() % 50);
        helpers.push_back(spawnQuiet({"Xvfb", display, "-screen", "0", "1024x700x24", "-nolisten", "tcp"}));
        // The pause gives Xvfb time to come up before trayer connects. DISPLAY is set only after
        // that, so trayer opens the new display and docks the tray icon there.
        std::this_thread::sleep_for(1s);
        ::setenv("DISPLAY", display.c_str(), 1);
        helpers.push_back(spawnQuiet({"trayer", "--edge", "bottom", "--widthtype", "request"}));
        std::this_thread::sleep_for(1s);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::printf("bench_startup (%s, display %s)\n", bin.c_str(), display.c_str());

    // 1 and 2: the program as built, with the real chip library.
    std::vector<double> startMs, rssMb;
    for (int i = 0; i < 5; ++i) {
        Run r = freshRun(root, "start" + std::to_string(i));
        writeSettings(r, "");
        const auto t0 = Clock::now();
        // Timing starts just before the launch and ends when the ready file appears, polled for up
        // to 60 s.
        Process p = start(bin / "velmora", r.env, r.base / "log");
        if (!waitFor([&] { return fs::exists(r.base / "ready"); }, 60s)) {
            // On failure the program's stderr is shown and the benchmark ends with status 1.
            std::printf("velmora did not start:\n%s\n", readFile(p.err).c_str());
            stop(p);
            return 1;
        }
        startMs.push_back(ms(Clock::now() - t0));
        // Memory is sampled one second after readiness, the idle figure; kilobytes divided by 1024
        // give megabytes.
        std::this_thread::sleep_for(1s);
        rssMb.push_back(rssKb(p.pid) / 1024.0);
        stop(p);
    }
    // With five runs the median is the third-fastest.
    std::printf("start to tray icon shown: median %.0f ms over %zu runs (aim 300 ms)\n", median(startMs),
                startMs.size());
    std::printf("resident memory 1 s after start, idle: median %.1f MB (aim 60 MB)\n", median(rssMb));

    // 3: the licence road, through real PC/SC and with the test chip library.
    const std::string licenceDoc =
        R"({"scan":{"accessmethod":"BAP"},"rawinfo":{"EF":{"COM":"60","SOD":"77"}},"checksitems":[)"
        R"({"uid":"comsid-crosscheck","performed":true,"ostateint":3},)"
        R"({"uid":"kova-integrity-data-check","performed":true,"ostateint":3},)"
        R"({"uid":"sod-dg-val-pa","performed":true,"ostateint":3}],)"
        R"("generalproperties":[{"id":"age","value":"44"},{"id":"gender-code","value":"F"}]})";
    struct Road {
        const char* name;
        fs::path chipLibrary;
        bool realPcsc;
    };
    const char* chipDir = std::getenv("BENCH_CHIP_LIBRARY_DIR");
    const Road roads[] = {
        {"real PC/SC, real chip library", bin / "libsorvane.so", true},
        {"test chip library, no card", fs::path(chipDir ? chipDir : BRELM_FAKE_KOVA_DIR) / "libsorvane.so",
         false},
    };
    // Each road whose library, rig or card is unavailable is reported and skipped instead of
    // ending the benchmark.
    for (const auto& road : roads) {
        if (!fs::exists(road.chipLibrary)) {
            std::printf("licence road (%s): no chip library at %s\n", road.name, road.chipLibrary.c_str());
            continue;
        }
        // Declared outside the PC/SC branch so the emulated chip and card stay alive through all
        // five runs of the road.
        std::unique_ptr<testchip::TestChip> chip;
        std::unique_ptr<testchip::VpcdCard> card;
        if (road.realPcsc) {
            const std::string problem = testchip::chipRigProblem(testchip::VpcdOptions{}.reader);
            if (!problem.empty()) {
                std::printf("licence road (%s): %s\n", road.name, problem.c_str());
                continue;
            }
            lintara::TLintaraHandler mrz;
            // The key for the emulated chip is the status object's kmrzfixed value from the parsed
            // MRZ. If parsing fails or there is no status object, it stays empty.
            const auto parsed = mrz.ParseMRZ(licence_chip::kMrz);
            const auto status = parsed ? parsed->asJsonObject()["status"] : nlohmann::ordered_json();
            const std::string key = status.is_object() ? status.value("kmrzfixed", "") : "";
            chip = std::make_unique<testchip::TestChip>(
                testchip::licenceProfile(licence_chip::files(true), key));
            card = std::make_unique<testchip::VpcdCard>(*chip);
            std::string error;
            if (!card->insert(error)) {
                std::printf("licence road (%s): %s\n", road.name, error.c_str());
                continue;
            }
        }
        // The server answers every request with an empty reply and records the requests, and those
        // records end each timing.
        testsrv::Server server([](const testsrv::Request&) { return testsrv::Reply{}; });
        const fs::path folder = root / (road.realPcsc ? "licence-pcsc" : "licence-test-library");
        // Each road has its own folder, with the program laid out beside the four libraries and
        // the chip library chosen by the road.
        layOut(folder, bin,
               {{"libquorvix.so", bin / "libquorvix.so"},
                {"libdremlin.so", bin / "libdremlin.so"},
                {"liblintara.so", bin / "liblintara.so"},
                {"libsorvane.so", road.chipLibrary}});
        std::vector<double> roadMs;
        for (int i = 0; i < 5; ++i) {
            Run r = freshRun(root, std::string(road.realPcsc ? "pcsc" : "lib") + std::to_string(i));
            writeSettings(r, server.url() + "/");
            // Truncating replaces the seeded reader name with "Virtual PCD", the same name given
            // in KOVASIM_DEVICES.
            std::ofstream(r.base / "scanner.cmd", std::ios::trunc) << "units 1\nnfc 0 Virtual PCD\n";
            std::ofstream(r.base / "chip.json") << licenceDoc;
            r.env["KOVASIM_DEVICES"] = "Virtual PCD 00 00";
            r.env["KOVASIM_RESULT_FILE"] = (r.base / "chip.json").string();
            r.env["KOVASIM_DELAY_MS"] = "0";
            Process p = start(folder / "velmora", r.env, r.base / "log");
            waitFor([&] { return fs::exists(r.base / "ready"); }, 60s);
            // Commands are appended so earlier lines stay. The pause after wait-connected lets the
            // connection settle before timing starts.
            std::ofstream(r.base / "scanner.cmd", std::ios::app) << "wait-connected\n";
            std::this_thread::sleep_for(500ms);
            // Counting the requests already held means only a post from this run ends the wait. A
            // run with no post within 30 s adds no sample, so fewer than five may be reported.
            const size_t before = server.requests().size();
            const auto t0 = Clock::now();
            std::ofstream(r.base / "scanner.cmd", std::ios::app) << "scan " << licence_chip::kMrz << "\n";
            if (waitFor([&] { return server.requests().size() > before; }, 30s))
                roadMs.push_back(ms(Clock::now() - t0));
            stop(p);
        }
        const auto requests = server.requests();
        const std::string last = requests.empty() ? std::string() : requests.back().body;
        // Only the last request is parsed. Parsing without exceptions makes a bad or empty body
        // fail is_object, which prints "none"; the temporary string from value() lives until
        // printf returns.
        const auto verdict = nlohmann::json::parse(last, nullptr, false);
        std::printf(
            "licence road, MRZ laid to verdict posted (%s): median %.0f ms over %zu runs; last verdict %s\n",
            road.name, median(roadMs), roadMs.size(),
            verdict.is_object() ? verdict.value("state", "none").c_str() : "none");
    }
    for (pid_t pid : helpers) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    // The error_code form keeps a failed delete from throwing at the very end.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
