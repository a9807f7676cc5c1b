// The scan station without a window: it is built apart from its view and
// started with one, which then shows "waiting"; a client's handler that fails
// ends the document in "error", the hide delay after a verdict is the
// station's own timer, a stopped station takes no more client calls, and
// accepted settings reconnect the scanner (the Quorvix stand-in) only when
// needed.
#include "app/station/scan_station.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "app/clients/uQuorvixHandler.h"
#include "app/settings/uProgSettings.h"
#include "mrz_client/uLintaraHandler.h"
#include "tests/app/clients/clients_test_util.h"
#include "tests/app/station/scan_road_fixtures.h"
#include "tests/support/standin_controls.h"

using namespace mainwin_test;
using clients_test::pumpUntil;
using velmora::TRoadState;

namespace {

// The view: the state shown, how often it went back and was refreshed.
struct StateView : velmora::IScanView {
    std::optional<TRoadState> state;
    int back = 0;
    int refreshes = 0;
    void refresh() override { ++refreshes; }
    void showEmpty(TRoadState) override {}
    void showVerdict(const velmora::TRoadVerdict&, const std::string&) override {}
    void showPhoto(velmora::TPhotoSource, const QImage&) override {}
    void showState(TRoadState s) override { state = s; }
    void bringForward() override {}
    void sendBack() override { ++back; }
    std::string genderText(const std::string& code) override { return code; }
};

// Without a scanner there are no preferred readers: this client takes the
// read on its own reader all the same.
struct AnyReaderChip : ScriptedChipClient {
    std::string findMatchingDevice(const std::vector<std::string>&) override { return kNfcReader; }
};

struct StationRig {
    velmora::TProgSettings settings;
    lintara::TLintaraHandler mrz;
    AnyReaderChip chip;
    StateView view;
    velmora::TScanStation station{
        velmora::TScanStationServices{.road = {.mrz = &mrz, .chip = &chip, .settings = &settings}}};

    StationRig()
    {
        roadSettings(settings);
        station.start(view);
    }
};

TEST(ScanStation, AFailedDocumentHandlerEndsInError)
{
    struct Throwing : ScriptedChipResult {
        std::string findValue(const std::string&, const std::string&) const override
        {
            throw std::runtime_error("broken result");
        }
    };
    StationRig rig;
    rig.station.handleMrzText(kDutchLicence);
    ASSERT_TRUE(rig.station.road().chipReadPending());
    rig.chip.deliver(rig.chip.reads.back().id, std::make_unique<Throwing>());
    EXPECT_EQ(rig.view.state, TRoadState::Error);
    EXPECT_FALSE(rig.station.road().chipReadPending());
}

TEST(ScanStation, TheHideDelayEndsInWaitingWithTheViewSentBack)
{
    StationRig rig;
    rig.station.handleMrzText(kAdult);
    ASSERT_EQ(rig.view.state, TRoadState::AgeOk);
    ASSERT_TRUE(rig.station.hideTimer().isActive());
    EXPECT_EQ(rig.station.hideTimer().interval(), 5000);
    rig.station.hideTimer().start(0);  // let it run out now
    ASSERT_TRUE(pumpUntil([&] { return rig.view.back == 1; }));
    EXPECT_EQ(rig.view.state, TRoadState::Waiting);
}

TEST(ScanStation, StartingShowsWaiting)
{
    StationRig rig;
    EXPECT_TRUE(rig.station.started());
    EXPECT_EQ(rig.view.state, TRoadState::Waiting);
    EXPECT_EQ(rig.view.refreshes, 1);
    rig.station.stop();
    EXPECT_FALSE(rig.station.started());
}

// The scanner stand-in's control exports over the program's unit record.
struct ScannerSim : test_support::QuorvixSim<velmora::TScannerDeviceInfo> {
    ScannerSim() : StandinControls("libquorvix.so") {}
};

// Accepted settings reconnect the scanner when another unit was chosen, or
// when the chosen one is no longer connected; never when nothing that
// matters changed, and never for a stopped station.
TEST(ScanStation, AcceptedSettingsReconnectTheScannerOnlyWhenNeeded)
{
    struct Row {
        const char* name;
        bool otherUnit;
        bool disconnectFirst;
        bool stopFirst;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"nothing changed, connected", false, false, false, {}},
        {"nothing changed, disconnected", false, true, false, {"QV_Connect(0)=0"}},
        {"another unit", true, false, false, {"QV_Disconnect()=0", "QV_Connect(1)=0"}},
        {"another unit, stopped station", true, false, true, {}},
    };
    static ScannerSim sim;
    ASSERT_TRUE(sim.error.empty()) << sim.error;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim.QVSIM_Reset();
        for (const char* name : {"Desk Scanner 1", "Desk Scanner 2"}) {
            velmora::TScannerDeviceInfo unit{};
            std::strncpy(unit.Name, name, sizeof unit.Name - 1);
            sim.QVSIM_AddUnit(&unit);
        }
        velmora::TProgSettings settings;
        settings.LastScannerName = "Desk Scanner 1";
        lintara::TLintaraHandler mrz;
        StateView view;
        auto scanner = std::make_unique<velmora::TScannerDeviceEngineHandler>();
        {
            velmora::TScanStation station{velmora::TScanStationServices{
                .scanner = scanner.get(), .road = {.mrz = &mrz, .settings = &settings}}};
            station.start(view);
            ASSERT_TRUE(scanner->connected());
            if (r.disconnectFirst) scanner->disconnect();
            if (r.stopFirst) station.stop();
            velmora::TSettingsChange change;
            if (r.otherUnit) {
                settings.LastScannerID = 1;
                settings.LastScannerName = "Desk Scanner 2";
                change.scannerChoice = true;
            }
            sim.QVSIM_ClearCallLog();
            station.settingsAccepted(change);
            std::vector<std::string> connects;
            for (const std::string& call :
                 clients_test::logLines(test_support::twoCallText(sim.QVSIM_CallLog)))
                if (call.rfind("QV_Connect", 0) == 0 || call.rfind("QV_Disconnect", 0) == 0)
                    connects.push_back(call);
            EXPECT_EQ(connects, r.calls);
        }
        scanner.reset();
    }
    sim.QVSIM_Reset();
}

TEST(ScanStation, AStoppedStationTakesNoMoreClientCalls)
{
    StationRig rig;
    rig.station.handleMrzText(kAdult);
    rig.station.stop();
    EXPECT_FALSE(rig.chip.onResults);
    EXPECT_FALSE(rig.chip.onProgress);
    EXPECT_FALSE(rig.station.hideTimer().isActive());
}

}  // namespace
