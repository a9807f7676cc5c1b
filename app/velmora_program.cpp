#include "app/velmora_program.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uQuorvix.h"
#include "app/clients/uQuorvixHandler.h"
#include "app/clients/uSorvane.h"
#include "app/clients/uSorvaneHandler.h"
#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/output/uOutputSending.h"
#include "app/settings/debugger_check.h"
#include "app/settings/uProgSettings.h"
#include "app/station/scan_station.h"
#include "app/station/slot_guard.h"
#include "app/stats/uDMStats.h"
#include "app/ui/uFrmSettings.h"
#include "app/ui/uFrmStats.h"
#include "app/ui/uMainVelmora.h"
#include "mrz_client/uLintara.h"
#include "mrz_client/uLintaraHandler.h"
#include "platform/export_guard.h"
#include "platform/named_mutex.h"

namespace {

using namespace velmora;

constexpr const char* kRunningIndicator = "VELMORA_RUNNING_INDICATOR";

// What phase 1 makes, declared in creation order: members die in reverse,
// which is the shut-down order, each library after its client and the scan
// station (which joins the clients to the road) first.
struct TProgramUnits {
    struct LangHold {
        LangHold() { InstallLangProvider(std::make_unique<TBrelmMultiLanguageProvider>()); }
        ~LangHold() { InstallLangProvider(nullptr); }
    };
    struct LibraryHold {
        void (*release)();
        ~LibraryHold()
        {
            if (release) release();
        }
    };
    // The settings are read here and written back at the end, but only when
    // they were read.
    struct SettingsHold {
        SettingsHold() { LoadSettings(ProgSettings()); }
        ~SettingsHold() { (void)SaveSettings(ProgSettings()); }
    };
    struct OutputHold {
        OutputHold() { InitOutputService(ProgramOutputOptions()); }
        ~OutputHold() { DoneOutputService(); }
    };

    std::unique_ptr<LangHold> lang;
    std::unique_ptr<LibraryHold> quorvixLib;
    std::unique_ptr<TScannerDeviceEngineHandler> scanner;
    std::unique_ptr<SettingsHold> settings;
    std::unique_ptr<LibraryHold> sorvaneLib;
    std::unique_ptr<TSorvaneHandler> chip;
    std::unique_ptr<TBrelmEIDReader> eid;
    std::unique_ptr<LibraryHold> lintaraLib;
    std::unique_ptr<lintara::TLintaraHandler> mrz;
    std::unique_ptr<OutputHold> output;
    std::unique_ptr<TScanStation> station;

    void create()
    {
        lang = std::make_unique<LangHold>();
        LoadQuorvixLibrary();  // a failure shows when the client binds
        quorvixLib = std::make_unique<LibraryHold>(LibraryHold{&ReleaseQuorvixLibrary});
        scanner = std::make_unique<TScannerDeviceEngineHandler>();
        settings = std::make_unique<SettingsHold>();
        LoadSorvaneLibrary();
        sorvaneLib = std::make_unique<LibraryHold>(LibraryHold{&ReleaseSorvaneLibrary});
        chip = std::make_unique<TSorvaneHandler>();
        eid = std::make_unique<TBrelmEIDReader>();
        eid->connect();
        lintara::LoadLintaraLibrary();
        lintaraLib = std::make_unique<LibraryHold>(LibraryHold{&lintara::ReleaseLintaraLibrary});
        mrz = std::make_unique<lintara::TLintaraHandler>();
        output = std::make_unique<OutputHold>();
        TScanStationServices scan;
        scan.scanner = scanner.get();
        scan.eid = eid.get();
        scan.output = OutputService();
        scan.road.mrz = mrz.get();
        scan.road.chip = chip.get();
        scan.road.settings = &ProgSettings();
        station = std::make_unique<TScanStation>(scan);
    }
};

void showStartError(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    // A box only where someone can see it; tests and headless runs ask for none.
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                          QGuiApplication::platformName() == QLatin1String("minimal");
    if (headless || std::getenv("BRELM_NO_ERROR_BOX")) return;
    QMessageBox::critical(nullptr, QStringLiteral("Velmora"), QString::fromStdString(text));
}

// What a failed start (or run) shows: a library's fixed text as it stands (a
// missing library or function), anything else by where it failed and the
// exception's type only, since its text may quote a path, a document or an
// MRZ. The guard calls it inside its catch.
TSlotFault startFault(const char* where)
{
    return [where](const std::exception*) { showStartError(plat::caughtExceptionShown(where)); };
}

// For scripts and benchmarks: a file written once the window sits in the
// notification area and the event loop runs.
void announceReady()
{
    const char* path = std::getenv("BRELM_READY_FILE");
    if (!path || !*path) return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write("ready\n");
}

int runProgram(QApplication& app, const TProgramHooks& hooks)
{
    // The window hides to the notification area: closing a dialog while it
    // is hidden must not end the program; only "Sluiten" does.
    QApplication::setQuitOnLastWindowClosed(false);
    TProgramUnits units;
    std::unique_ptr<plat::NamedMutex> running;
    // One instance per user, decided first: a second one loads no library,
    // connects no device and touches no settings (the first one owns them),
    // and the first hears nothing of it.
    const bool started = guardSlot(
        "start-up",
        [&] {
            running = std::make_unique<plat::NamedMutex>(kRunningIndicator);
            if (!running->alreadyExists()) units.create();
        },
        startFault("start-up"));
    if (!started) return 1;
    if (running->alreadyExists()) return 0;

    // Once, before any window: the window shows the language it finds, and
    // later only the settings dialog switches it.
    LangProvider()->SetLangFromCode(QString::fromStdString(ProgSettings().LangID));

    TMainVelmoraServices services;
    services.lang = LangProvider();
    services.debuggerAttached = IsDebuggerAttached();
    TDMStats* statsStore = nullptr;
    services.runSettingsDialog = [&units](QWidget* parent) {
        TFrmSettings dialog(units.scanner.get(), ProgSettings(), parent);
        if (dialog.exec() == 1) units.station->settingsAccepted(dialog.change());
    };
    services.runStatsWindow = [&statsStore](QWidget* parent) {
        if (!statsStore) return;
        TFrmStats window(*statsStore, parent);
        window.exec();
    };

    int exitCode = 0;
    {
        auto window = std::make_unique<TFrmMainVelmora>(*units.station, services);
        // Scanning starts once the window can show it.
        units.station->start(*window);
        auto stats = std::make_unique<TDMStats>(ProgramStatsOptions());
        statsStore = stats.get();
        units.station->setStatsStore(statsStore);
        QTimer::singleShot(0, &app, [&hooks, w = window.get()] {
            announceReady();
            if (hooks.onReady) hooks.onReady(*w);
        });
        exitCode = app.exec();
        // Nothing from the libraries' threads reaches the window from here on,
        // and the station lets go of the clients and of its view before the
        // window goes.
        units.chip->closeDelivery();
        units.station->stop();
        if (hooks.onStopped) hooks.onStopped(*window);
        window.reset();
        units.station->setStatsStore(nullptr);
        statsStore = nullptr;
    }
    return exitCode;
}

}  // namespace

namespace velmora {

int RunVelmora(QApplication& app, const TProgramHooks& hooks)
{
    int exitCode = 1;
    guardSlot(
        "program", [&] { exitCode = runProgram(app, hooks); }, startFault("program"));
    return exitCode;
}

}  // namespace velmora
