// The scan station without a window: it is built apart from its view and
// started with one; a client's handler that fails ends the document in
// "error", the hide delay after a verdict is the station's own timer, and a
// stopped station takes no more client calls.
#include "app/station/scan_station.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/settings/uProgSettings.h"
#include "mrz_client/uLintaraHandler.h"
#include "tests/app/station/scan_road_fixtures.h"

using namespace mainwin_test;
using velmora::TRoadState;

namespace {

// The view: the state shown and how often it went back.
struct StateView : velmora::IScanView {
    std::optional<TRoadState> state;
    int back = 0;
    void refresh() override {}
    void showEmpty(TRoadState) override {}
    void showVerdict(const velmora::TRoadVerdict&, const std::string&) override {}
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

template <class P>
bool pumpUntil(P&& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
