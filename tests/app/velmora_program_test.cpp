// The program's whole life in-process, so a test can use its menu: "Sluiten"
// while a chip read or an eID event is on its way ends the run in time, and
// the units go down without a callback into anything freed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/clients/uSorvane.h"
#include "app/settings/uProgSettings.h"
#include "app/ui/uMainVelmora.h"
#include "app/velmora_program.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    const fs::path home = std::getenv("BRELM_TEST_HOME");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = home / ("life" + std::to_string(++n));
        fs::create_directories(dir);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        velmora::TProgSettings s;
        s.LastScannerName = "Quorvix Simulator 1";
        s.LastScannerID = 0;
        ASSERT_TRUE(velmora::SaveSettings(s));
        std::ofstream(dir / "scanner.cmd") << "units 1\nnfc 0 Reader\n";
        std::ofstream(dir / "eid.cmd") << "readers 1\n";
        ::setenv("QUORVIX_SIM_COMMANDS", (dir / "scanner.cmd").c_str(), 1);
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

}  // namespace
