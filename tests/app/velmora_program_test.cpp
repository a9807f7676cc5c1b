// The program's whole life in-process, so a test can use its menu: "Sluiten"
// while a chip read or an eID event is on its way ends the run in time, and
// the units go down without a callback into anything freed; started under a
// tracer, the program shows its window for debugging. The program's life,
// not the window, starts the scan station once and stops it before the
// window goes, owns the quit policy, sets the language once, and hands what
// the settings dialog changed to the station (one scanner reconnect, none
// when nothing that matters changed).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/clients/uSorvane.h"
#include "app/settings/debugger_check.h"
#include "app/settings/uProgSettings.h"
#include "app/station/scan_station.h"
#include "app/ui/uFrmSettings.h"
#include "app/ui/uMainVelmora.h"
#include "app/velmora_program.h"
#include "program_run.h"
#include "tests/app/clients/clients_test_util.h"
#include "tests/support/console_capture.h"
#include "tests/support/qstring_print.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of its own for one run of the program below the test's home,
// with the settings a person left there (the simulated scanner's first unit,
// the language) and the scanner stand-in's setup commands.
fs::path runFolder(const std::string& name, const std::string& scannerSetup,
                   const std::string& langId = velmora::TProgSettings{}.LangID)
{
    const fs::path dir = fs::path(std::getenv("BRELM_TEST_HOME")) / name;
    fs::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    velmora::TProgSettings s;
    s.LastScannerName = "Quorvix Simulator 1";
    s.LastScannerID = 0;
    s.LangID = langId;
    EXPECT_TRUE(velmora::SaveSettings(s));
    std::ofstream(dir / "scanner.cmd") << scannerSetup;
    ::setenv("QUORVIX_SIM_COMMANDS", (dir / "scanner.cmd").c_str(), 1);
    return dir;
}

TEST(ProgramLife, SluitenDuringAChipReadOrAnEidEventEndsWithinFiveSeconds)
{
    struct Case {
        const char* what;
        const char* commandFile;
        std::string line;
    };
    const Case cases[] = {
        {"chip read", "QUORVIX_SIM_COMMANDS", "scan D1NLD11234567890ABCDEFGHIJKLM5"},
        {"eID event", "DREMLIN_SIM_COMMANDS",
         "card " + std::string(BRELM_SOURCE_DIR) + "/standins/dremlin/samples/male-nl.json"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = runFolder("life" + std::to_string(++n), "units 1\nnfc 0 Reader\n");
        std::ofstream(dir / "eid.cmd") << "readers 1\n";
        ::setenv("DREMLIN_SIM_COMMANDS", (dir / "eid.cmd").c_str(), 1);
        ::setenv("KOVASIM_DEVICES", "Reader", 1);
        ::setenv("KOVASIM_DELAY_MS", "1500", 1);
        ::setenv("KOVASIM_LOG", (dir / "kova.log").c_str(), 1);
        velmora::SetSorvaneLibraryFolder(BRELM_FAKE_KOVA_DIR);

        std::chrono::steady_clock::time_point closedAt;
        velmora::TProgramHooks hooks;
        hooks.onReady = [&](velmora::TFrmMainVelmora& window) {
            const fs::path commands = std::getenv(c.commandFile);
            std::ofstream(commands, std::ios::app) << (n == 1 ? "wait-connected\n" : "") << c.line << "\n";
            // "Sluiten" once the read (or the card's events) are on their way.
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
                const bool reading =
                    program_run::readFile((dir / "kova.log").string()).find("KOVA_ReadNFC") !=
                    std::string::npos;
                if (n == 1 && !reading) return;
                poll->stop();
                closedAt = std::chrono::steady_clock::now();
                window.acClose()->trigger();
            });
            poll->start(n == 1 ? 20 : 150);
        };
        const int rc = velmora::RunVelmora(*qApp, hooks);
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - closedAt);
        EXPECT_EQ(rc, 0);
        EXPECT_LT(tookMs.count(), 5000);
        velmora::ReleaseSorvaneLibrary();
    }
}

// A start that fails says why on standard error: a library's fixed text as
// it stands, any other exception by where and type only, since its text may
// quote a path, a document or an MRZ (here a runtime folder that cannot be
// made, named after a holder).
TEST(ProgramLife, AFailedStartShowsOnlyATextALibraryNamesPlain)
{
    const fs::path dir = runFolder("failed-start", "units 1\n");
    const fs::path emptyFolder = dir / "no-libraries";
    fs::create_directories(emptyFolder);
    std::ofstream(dir / "a-file") << "not a folder";
    const std::string holderFolder = (dir / "a-file" / "ERIKSSON-ANNA").string();
    const char* runtimeWas = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtimeWas ? runtimeWas : "";
    struct Case {
        const char* what;
        std::string sorvaneFolder, runtimeDir;
        std::string shown;
    };
    const Case cases[] = {
        {"the chip library missing: the loader's text", emptyFolder.string(), savedRuntime,
         "Error loading KOVA library. libsorvane.so not foud / loaded\n"},
        {"no runtime folder: where and the type", BRELM_FAKE_KOVA_DIR, holderFolder,
         "start-up failed: std::system_error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velmora::SetSorvaneLibraryFolder(c.sorvaneFolder);
        ::setenv("XDG_RUNTIME_DIR", c.runtimeDir.c_str(), 1);
        int rc = -1;
        testing::internal::CaptureStderr();
        const std::string console = test_support::consoleOf([&] { rc = velmora::RunVelmora(*qApp); });
        const std::string shown = testing::internal::GetCapturedStderr();
        velmora::ReleaseSorvaneLibrary();
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(console.find("ERIKSSON"), std::string::npos) << console;
    }
    if (runtimeWas)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// A run of the program over two scanner units, the first one chosen, with the
// scanner's calls written to a log.
struct ScannerRun {
    fs::path dir;
    explicit ScannerRun(const std::string& name, const std::string& langId = velmora::TProgSettings{}.LangID)
        : dir(runFolder(name, "units 2\n", langId))
    {
        ::setenv("QUORVIX_SIM_LOG", (dir / "scanner.log").c_str(), 1);
        for (const char* script : {"DREMLIN_SIM_COMMANDS", "KOVASIM_DELAY_MS"}) ::unsetenv(script);
        velmora::SetSorvaneLibraryFolder(BRELM_FAKE_KOVA_DIR);
    }
    ~ScannerRun()
    {
        ::unsetenv("QUORVIX_SIM_LOG");
        ::unsetenv("QUORVIX_SIM_COMMANDS");
        velmora::ReleaseSorvaneLibrary();
    }
    // How often the program connected a scanner unit so far.
    int connects() const
    {
        const std::string log = program_run::readFile((dir / "scanner.log").string());
        return clients_test::countOf(clients_test::callNames(log), "QV_Connect");
    }
};

TEST(ProgramLife, StartsTheStationOnceOwnsTheQuitPolicyAndStopsTheStationBeforeTheWindowGoes)
{
    ScannerRun run("station", "en_UK");
    const bool quitPolicy = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(true);
    bool ready = false, startedAtReady = false, quitOnLastWindow = true, stoppedBeforeWindowGoes = false;
    int connectsAtReady = -1;
    std::string state;
    QString closeText, scannerLine;
    velmora::TProgramHooks hooks;
    hooks.onReady = [&](velmora::TFrmMainVelmora& window) {
        ready = true;
        startedAtReady = window.station().started();
        quitOnLastWindow = QApplication::quitOnLastWindowClosed();
        connectsAtReady = run.connects();
        state = window.activeState().id;
        closeText = window.acClose()->text();
        scannerLine = window.scannerLabel()->text();
        window.acClose()->trigger();
    };
    hooks.onStopped = [&](velmora::TFrmMainVelmora& window) {
        stoppedBeforeWindowGoes = !window.station().started();
    };
    EXPECT_EQ(velmora::RunVelmora(*qApp, hooks), 0);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(startedAtReady);
    EXPECT_EQ(connectsAtReady, 1);
    EXPECT_EQ(run.connects(), 1);
    EXPECT_EQ(state, "waiting");
    EXPECT_EQ(scannerLine, QStringLiteral("Quorvix Simulator 1"));
    EXPECT_FALSE(quitOnLastWindow);
    EXPECT_TRUE(stoppedBeforeWindowGoes);
    // The language of the settings, as the shipped English file words it.
    EXPECT_EQ(closeText, QStringLiteral("Close"));
    QApplication::setQuitOnLastWindowClosed(quitPolicy);
}

// The settings dialog's answer, as a person gives it: a scanner row chosen
// (none: left as shown), then OK or closed without it.
void answerSettingsDialog(QObject* context, const char* unit, bool ok)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, unit, ok] {
        auto* dialog = qobject_cast<velmora::TFrmSettings*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->deleteLater();
        poll->stop();
        if (unit) dialog->cmbScanners()->setCurrentIndex(dialog->cmbScanners()->findText(unit));
        if (ok)
            dialog->btnOK()->click();
        else
            dialog->reject();
    });
    poll->start(10);
}

TEST(ProgramLife, WhatTheSettingsDialogChangedReconnectsTheScannerOnlyWhenNeeded)
{
    struct Row {
        const char* what;
        const char* unit;
        bool ok;
        int connects;
        const char* scannerLine;
    };
    const Row rows[] = {
        {"OK, nothing changed", nullptr, true, 0, "Quorvix Simulator 1"},
        {"another unit, closed without OK", "Quorvix Simulator 2", false, 0, "Quorvix Simulator 1"},
        {"OK, another unit", "Quorvix Simulator 2", true, 1, "Quorvix Simulator 2"},
        {"OK, the same unit again", "Quorvix Simulator 2", true, 0, "Quorvix Simulator 2"},
    };
    ScannerRun run("settings");
    bool ready = false;
    velmora::TProgramHooks hooks;
    hooks.onReady = [&](velmora::TFrmMainVelmora& window) {
        ready = true;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            const int before = run.connects();
            answerSettingsDialog(&window, r.unit, r.ok);
            window.acSettings()->trigger();  // returns when the dialog closed
            EXPECT_EQ(run.connects() - before, r.connects);
            EXPECT_EQ(window.scannerLabel()->text(), QString::fromLatin1(r.scannerLine));
        }
        window.acClose()->trigger();
    };
    EXPECT_EQ(velmora::RunVelmora(*qApp, hooks), 0);
    EXPECT_TRUE(ready);
}

// A tracer of this test process, as a debugger or strace is one: a child
// process seizes the main thread, passes on every signal it stops for, and
// lets go when the tracer ends.
class Tracer {
public:
    Tracer()
    {
        int ready[2], done[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(done) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const pid_t traced = ::getpid();
        child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            trace(traced, ready[1], done[0]);
        }
        ::close(ready[1]);
        ::close(done[0]);
        doneFd = done[1];
        char answer = 0;
        attached = child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~Tracer()
    {
        if (doneFd >= 0) ::close(doneFd);  // the tracer lets go and ends
        int status = 0;
        if (child > 0) ::waitpid(child, &status, 0);
    }
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    bool attached = false;

private:
    // The child makes system calls only.
    [[noreturn]] static void trace(pid_t traced, int ready, int done)
    {
        const char answer = ::ptrace(PTRACE_SEIZE, traced, nullptr, nullptr) == 0 ? 'y' : 'n';
        (void)!::write(ready, &answer, 1);
        if (answer != 'y') ::_exit(1);
        // The signal a stop holds back (none for the tracer's own stops).
        const auto signalOf = [](int status) {
            return reinterpret_cast<void*>(static_cast<intptr_t>(status >> 16 ? 0 : WSTOPSIG(status)));
        };
        for (;;) {
            pollfd p{done, POLLIN, 0};
            int status = 0;
            if (::poll(&p, 1, 10) > 0) {
                ::ptrace(PTRACE_INTERRUPT, traced, nullptr, nullptr);
                while (::waitpid(traced, &status, __WALL) == traced)
                    if (WIFSTOPPED(status)) {
                        ::ptrace(PTRACE_DETACH, traced, nullptr, signalOf(status));
                        ::_exit(0);
                    }
                ::_exit(2);
            }
            if (::waitpid(traced, &status, __WALL | WNOHANG) == traced && WIFSTOPPED(status))
                ::ptrace(PTRACE_CONT, traced, nullptr, signalOf(status));
        }
    }

    pid_t child = -1;
    int doneFd = -1;
};

// The start-up asks whether a debugger is attached: under one the window
// shows with its step buttons (and no start-up balloon), without one they
// stay hidden.
TEST(ProgramLife, StartUpUnderADebuggerShowsTheStepButtons)
{
    if (velmora::IsDebuggerAttached()) GTEST_SKIP() << "the tests run under a debugger already";
    const fs::path home = std::getenv("BRELM_TEST_HOME");
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "not traced");
        const fs::path dir = home / (traced ? "traced" : "untraced");
        fs::create_directories(dir);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        for (const char* script : {"QUORVIX_SIM_COMMANDS", "DREMLIN_SIM_COMMANDS", "KOVASIM_DELAY_MS"})
            ::unsetenv(script);
        velmora::SetSorvaneLibraryFolder(BRELM_FAKE_KOVA_DIR);
        std::unique_ptr<Tracer> tracer;
        if (traced) {
            tracer = std::make_unique<Tracer>();
            if (!tracer->attached) GTEST_SKIP() << "this system lets no process trace another";
        }
        bool ready = false, stepButtons = false, shown = false;
        velmora::TProgramHooks hooks;
        hooks.onReady = [&](velmora::TFrmMainVelmora& window) {
            ready = true;
            stepButtons = window.stepButton()->isVisibleTo(&window);
            shown = window.isVisible();
            window.acClose()->trigger();
        };
        EXPECT_EQ(velmora::RunVelmora(*qApp, hooks), 0);
        tracer.reset();
        velmora::ReleaseSorvaneLibrary();
        ASSERT_TRUE(ready);
        EXPECT_EQ(stepButtons, traced);
        EXPECT_TRUE(shown);  // no notification area here: shown either way
    }
}

}  // namespace
