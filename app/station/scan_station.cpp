/*
 * Connects the scanner, chip reading and eID clients to a TScanRoad that start() creates and
 * stop() drops. The station owns the road's service objects (recorder, poster, eID control, two
 * timers, scanner link) and passes pointers to them in a copy of the road services, so they live
 * as long as the road. Every client callback and timer expiry goes through guarded(), which
 * forwards to the road. For events that carry a document, a throwing handler sends the road to the
 * Error page.
 */
#include "app/station/scan_station.h"

#include <cmath>

#include "app/clients/chip_read_client.h"
#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uQuorvixHandler.h"
#include "app/settings/uProgSettings.h"
#include "app/station/slot_guard.h"
#include "platform/console.h"
#include "platform/export_guard.h"

namespace velmora {

namespace {

void console(const std::string& line)
{
    plat::consoleLine(line);
}

TProgSettings& settingsOf(const TScanRoadServices& road)
{
    // Without settings in the road services, ProgSettings() is used, and fSettings keeps that
    // reference for the station's life.
    return road.settings ? *road.settings : ProgSettings();
}

}  // namespace

// Member order matters: fSettings reads fServices, and fScanner is built from fSettings, both
// declared before it.
TScanStation::TScanStation(TScanStationServices services)
    : fServices(std::move(services)),
      fSettings(settingsOf(fServices.road)),
      fRecorder(fServices.stats),
      fPoster(fServices.output),
      fEid(fServices.eid),
      fChipTimer([this] {
          // A chip-read time-out counts as a failed document, so a throwing handler ends in
          // "error"; the hide timer's does not.
          guarded(
              "chip time-out", [this] { fRoad->chipReadTimedOut(); }, true);
      }),
      fHideTimer([this] {
          guarded(
              "hide timer", [this] { fRoad->hideDelayEnded(); }, false);
      }),
      fScanner(fServices.scanner, fSettings)
{
}

TScanStation::~TScanStation()
{
    stop();
}

void TScanStation::guarded(const char* what, const std::function<void()>& fn, bool errorOnFailure)
{
    // A document whose handling failed still gets a verdict: "error".
    guardSlot(what, fn, [this, errorOnFailure](const std::exception*) {
        // fRoad is checked because the road exists only between start() and stop().
        if (errorOnFailure && fRoad) fRoad->gotoPage(TRoadState::Error);
    });
}

void TScanStation::start(IScanView& view)
{
    // A copy, so the caller's road services stay untouched while the station adds pointers to its
    // own members.
    TScanRoadServices road = fServices.road;
    road.settings = &fSettings;
    road.recorder = &fRecorder;
    road.poster = &fPoster;
    road.nfc = &fScanner;
    road.chipTimer = &fChipTimer;
    road.hideTimer = &fHideTimer;
    road.eid = &fEid;
    fRoad = std::make_unique<TScanRoad>(view, road);
    // Handlers go in before the scanner connects, so the connection's events find them in place.
    installHandlers();
    if (fServices.scanner)
        guarded(
            "scanner connect", [this] { fScanner.connectLast(); }, false);
    fRoad->gotoPage(TRoadState::Waiting);
}

void TScanStation::settingsAccepted(const TSettingsChange& change)
{
    if (!fRoad) return;
    guarded(
        "scanner reconnect", [&] { fScanner.settingsAccepted(change); }, false);
}

void TScanStation::stop()
{
    if (!fRoad) return;  // never started, or stopped already
    if (fServices.scanner) {
        // Handlers are emptied first, so no callback reaches the station while it is torn down.
        fServices.scanner->SetOnGotData({});
        fServices.scanner->SetOnGotEvent({});
        fServices.scanner->SetOnGotError({});
        try {
            fServices.scanner->disconnect();
        } catch (...) {
            // A failing disconnect is only reported, and the rest of the shutdown still runs.
            plat::reportCaughtException("scanner disconnect at station end");
        }
    }
    if (IChipReadClient* chip = fServices.road.chip) {
        chip->setOnResults({});
        chip->setOnProgress({});
    }
    if (fServices.eid) fServices.eid->SetOnEvent({});
    // Timers stop before the road goes, because their callbacks use fRoad without a null check.
    fChipTimer.stop();
    fHideTimer.stop();
    fRoad.reset();
}

void TScanStation::installHandlers()
{
    if (fServices.scanner) {
        fServices.scanner->SetOnGotData(
            [this](int32_t type, const uint8_t* data, int32_t length, int32_t, int32_t, int32_t, uintptr_t) {
                guarded(
                    "scanner data", [&] { scannerGotData(type, data, length); }, true);
            });
        fServices.scanner->SetOnGotEvent([this](int32_t code) {
            guarded(
                "scanner event", [&] { scannerGotEvent(code); }, false);
        });
        fServices.scanner->SetOnGotError([this](int32_t code) {
            guarded(
                "scanner error", [&] { scannerGotError(code); }, false);
        });
    }
    if (IChipReadClient* chip = fServices.road.chip) {
        chip->setOnProgress([this](double overall, double step, const std::string& msg) {
            guarded(
                "chip progress", [&] { chipGotProgress(overall, step, msg); }, false);
        });
        chip->setOnResults([this](uint64_t readId, std::unique_ptr<IChipReadResult> result) {
            guarded(
                "chip result", [&] { chipGotResult(readId, std::move(result)); }, true);
        });
    }
    if (fServices.eid) {
        fServices.eid->SetOnEvent([this](TBrelmEIDReader*, uint32_t event, uint32_t, const char*, uint32_t) {
            guarded(
                "eid event", [&] { eidGotEvent(event); }, true);
        });
    }
}

void TScanStation::scannerGotData(int32_t dataType, const uint8_t* data, int32_t length)
{
    // Only the type and length are logged, never the bytes.
    console("Got Data : " + std::to_string(dataType) + " - " + std::to_string(length));
    // Data of any other type is logged and dropped.
    if (!IsMrzDataType(dataType)) return;
    handleMrzText(MrzTextFromScannerData(data, length));
}

void TScanStation::handleMrzText(const std::string& text)
{
    fRoad->mrzText(text);
}

void TScanStation::scannerGotEvent(int32_t code)
{
    fRoad->scannerEvent(code);
}

void TScanStation::scannerGotError(int32_t code)
{
    console("Got Error : " + std::to_string(code));
}

void TScanStation::chipGotProgress(double overall, double step, const std::string& msg)
{
    // Fractions become rounded percentages, so 0.456 prints as 46.
    console("Nfc Progress : " + std::to_string(std::lround(overall * 100)) + " : " +
            std::to_string(std::lround(step * 100)) + " = " + msg);
}

void TScanStation::chipGotResult(uint64_t readId, std::unique_ptr<IChipReadResult> result)
{
    fRoad->chipResult(readId, std::move(result));
}

void TScanStation::eidGotEvent(uint32_t event)
{
    fRoad->eidEvent(event);
}

}  // namespace velmora
