// The main window on its real services: the scanner and eID stand-ins
// (driven through their control exports), the MRZ library, a statistics
// database in a fresh folder, the output service posting to a local test
// server, and a scripted chip reading client. As the program's life does, the
// rig sets the language before the window exists, starts the scan station on
// the window and stops it before the window goes.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/clients/chip_read_client.h"
#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uQuorvixHandler.h"
#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/output/uOutputSending.h"
#include "app/settings/uProgSettings.h"
#include "app/station/scan_station.h"
#include "app/stats/uDMStats.h"
#include "app/ui/uMainVelmora.h"
#include "mrz_client/uLintaraHandler.h"
#include "tests/app/clients/clients_test_util.h"
#include "tests/app/output/test_server.h"
#include "tests/app/station/scan_road_fixtures.h"
#include "tests/support/standin_controls.h"

namespace mainwin_test {

using clients_test::binPath;
using clients_test::pumpUntil;

// ---- The stand-ins' control exports, bound from the files the program loads ----

// Both tables in one, over the program's own unit record.
struct Sims : test_support::QuorvixControls<velmora::TScannerDeviceInfo>, test_support::DremlinControls {
    test_support::BoundLibrary qv, eid;
    bool ok = false;

    Sims()
    {
        if (!qv.open("libquorvix.so") || !eid.open("libdremlin.so")) return;
        QuorvixControls::bindFrom(qv);
        DremlinControls::bindFrom(eid);
        ok = qv.error.empty() && eid.error.empty();
    }
    // The names of the scanner calls made since the last clear.
    std::vector<std::string> scannerCalls()
    {
        return clients_test::callNames(clients_test::twoCallText(QVSIM_CallLog));
    }
};

inline Sims& sims()
{
    static Sims s;
    return s;
}

inline const char* kScannerName = "Desk Scanner 1";

// ---- The whole rig ----

struct StatsRow {
    int age = 0;
    std::string gender, doctype, state;
};

inline std::vector<StatsRow> statsRows(const std::string& dbFile)
{
    std::vector<StatsRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT age, gender, doctype, state FROM stats ORDER BY rowid", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto text = [st](int i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            rows.push_back({sqlite3_column_int(st, 0), text(1), text(2), text(3)});
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

struct RigOptions {
    bool tray = false;
    bool debugger = false;
    int chipTimeoutMs = 30000;
    bool connectScanner = true;
    velmora::TBrelmMultiLanguageProvider* lang = nullptr;
    std::string langId = "nl_NL";
    // Ask the platform for a notification area and end the application's
    // event loop on "Sluiten", as the program does.
    bool realTray = false;
    bool realQuit = false;
};

struct Rig {
    velmora::TProgSettings settings;
    clients_test::TempDir folder{"mainwin"};
    testsrv::Server server{[](const testsrv::Request&) { return testsrv::Reply{}; }};
    std::unique_ptr<velmora::TScannerDeviceEngineHandler> scanner;
    std::unique_ptr<lintara::TLintaraHandler> mrz;
    std::unique_ptr<velmora::TBrelmEIDReader> eid;
    std::unique_ptr<velmora::TDMStats> stats;
    std::unique_ptr<velmora::TXMLService> output;
    ScriptedChipClient chip;
    int quits = 0;
    int settingsRuns = 0;
    int statsRuns = 0;
    // What the settings dialog does (the program's life runs the dialog and
    // hands what OK changed to the station).
    std::function<void()> settingsDialog = [] {};
    std::unique_ptr<velmora::TScanStation> scanStation;
    std::unique_ptr<velmora::TFrmMainVelmora> window;

    explicit Rig(const RigOptions& o = {})
    {
        EXPECT_TRUE(sims().ok);
        sims().QVSIM_Reset();
        sims().EIDSIM_Reset();
        velmora::TScannerDeviceInfo unit{};
        std::strncpy(unit.Name, kScannerName, sizeof unit.Name - 1);
        unit.properties = velmora::TScannerDeviceProperties{1, 1, 0, 1, 300};
        sims().QVSIM_AddUnit(&unit);
        sims().QVSIM_AddPreferredNFC(0, "reader picc", 0);

        roadSettings(settings);
        settings.ShowGender = true;
        settings.LastScannerName = o.connectScanner ? kScannerName : "";

        scanner = std::make_unique<velmora::TScannerDeviceEngineHandler>();
        mrz = std::make_unique<lintara::TLintaraHandler>();
        eid = std::make_unique<velmora::TBrelmEIDReader>();
        velmora::TDMStatsOptions so;
        so.dataFolder = folder.path();
        stats = std::make_unique<velmora::TDMStats>(so);
        velmora::TOutputOptions oo;
        const std::string url = server.url() + "/verdicts";
        oo.url = [url] { return url; };
        output = std::make_unique<velmora::TXMLService>(oo);

        velmora::TScanStationServices scan;
        scan.scanner = scanner.get();
        scan.eid = eid.get();
        scan.stats = stats.get();
        scan.output = output.get();
        scan.road.mrz = mrz.get();
        scan.road.chip = &chip;
        scan.road.settings = &settings;
        scan.road.chipReadTimeoutMs = o.chipTimeoutMs;
        scanStation = std::make_unique<velmora::TScanStation>(scan);

        velmora::TMainVelmoraServices s;
        if (!o.realQuit) s.quit = [this] { ++quits; };
        s.runStatsWindow = [this](QWidget*) { ++statsRuns; };
        s.runSettingsDialog = [this](QWidget*) {
            ++settingsRuns;
            settingsDialog();
        };
        const bool tray = o.tray;
        if (!o.realTray) s.trayAvailable = [tray] { return tray; };
        s.debuggerAttached = o.debugger;
        s.lang = o.lang;
        settings.LangID = o.langId;
        if (velmora::TBrelmMultiLanguageProvider* lang = o.lang ? o.lang : velmora::LangProvider())
            lang->SetLangFromCode(QString::fromStdString(o.langId));
        window = std::make_unique<velmora::TFrmMainVelmora>(*scanStation, s);
        scanStation->start(*window);
        eid->connect();
    }

    ~Rig()
    {
        scanStation->stop();
        window.reset();
        velmora::TXMLSendThread::waitIdle(10000);
    }

    void layDocument(const std::string& mrzText, int32_t dataType = 1)
    {
        sims().QVSIM_LayDocument(dataType, reinterpret_cast<const uint8_t*>(mrzText.data()),
                                 static_cast<int32_t>(mrzText.size()));
        sims().QVSIM_WaitIdle(10000);
    }
    // The clients' side of the window, and the road it shows.
    velmora::TScanStation& station() { return *scanStation; }
    velmora::TScanRoad& road() { return scanStation->road(); }
    std::string state() const { return window->activeState().id; }
    bool waitState(const std::string& id)
    {
        return pumpUntil([&] { return state() == id; });
    }
    // Lets queued events run: everything the stand-ins sent has arrived
    // once the scanner is idle and the main thread's queue is empty.
    void settle()
    {
        sims().QVSIM_WaitIdle(10000);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    }
    std::vector<nlohmann::json> posts()
    {
        velmora::TXMLSendThread::waitIdle(10000);
        std::vector<nlohmann::json> docs;
        for (const testsrv::Request& r : server.requests()) docs.push_back(nlohmann::json::parse(r.body));
        return docs;
    }
    std::vector<StatsRow> rows() const { return statsRows(stats->databaseFile()); }
};

}  // namespace mainwin_test
