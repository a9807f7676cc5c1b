// The scan station: the program's clients joined to the scan road. It owns
// the road and the services the road is given (its two timers included),
// takes the scanner's data (decoded to MRZ text), events and errors, the chip
// reading client's results and progress and the eID reader's events, and
// keeps the scanner connected (TScannerLink), also after accepted settings.
// It decodes nothing itself: the scanner client's MrzTextFromScannerData
// turns the scanner's bytes into MRZ text, which the station hands to the
// road; the road has the MRZ client parse it and, for an eID card, the
// card's result handler (uScanEIDResultHandler, made by TEidReaderControl)
// read the card's values. The program's life builds it beside the
// clients, starts it once the main window exists, with the window as the
// road's view, and stops it at shut-down before the window goes.
//
// Main thread only. Every client's handler and every timer runs through the
// slot guard (slot_guard.h), so no exception leaves it; a document's handler
// that fails ends in "error".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/station/road_services.h"
#include "app/station/scan_road.h"
#include "app/station/scanner_link.h"

namespace velmora {

class TBrelmEIDReader;
class TDMStats;
class TScannerDeviceEngineHandler;
class TXMLService;

// What the station works with. Pointers are not owned and must outlive the
// station; a null client is simply not used.
struct TScanStationServices {
    TScannerDeviceEngineHandler* scanner = nullptr;
    TBrelmEIDReader* eid = nullptr;
    TDMStats* stats = nullptr;
    TXMLService* output = nullptr;
    // The road's own: the MRZ library, the chip client, the settings and the
    // chip read's time-out (the station gives it its service objects).
    TScanRoadServices road;
};

class TScanStation {
public:
    explicit TScanStation(TScanStationServices services);
    // Stops the station.
    ~TScanStation();
    TScanStation(const TScanStation&) = delete;
    TScanStation& operator=(const TScanStation&) = delete;

    // Makes the road, which shows on `view`, hooks the clients' handlers,
    // connects the scanner unit chosen last and shows "waiting". `view` must
    // stay until stop().
    void start(IScanView& view);
    // Unhooks every client, disconnects the scanner, stops the timers and
    // drops the road: nothing may call back into a station or a view that
    // is going. Called before the view goes.
    void stop();
    bool started() const { return fRoad != nullptr; }
    // The road, from start to stop.
    TScanRoad& road() { return *fRoad; }
    const TScanRoad& road() const { return *fRoad; }
    // Acts on what accepted settings changed (the scanner reconnect); a
    // stopped station keeps no scanner connected, so it does nothing.
    void settingsAccepted(const TSettingsChange& change);
    TScannerLink& scanner() { return fScanner; }
    TProgSettings& settings() const { return fSettings; }
    // The time a verdict stays on screen (also what tests look at).
    TRoadTimer& hideTimer() { return fHideTimer; }
    // The statistics store is made after the window; until then verdicts
    // are not stored.
    void setStatsStore(TDMStats* stats) { fRecorder.setStore(stats); }

    // The clients' events (also what tests send).
    void scannerGotData(int32_t dataType, const uint8_t* data, int32_t length);
    void handleMrzText(const std::string& text);
    void scannerGotEvent(int32_t code);
    void scannerGotError(int32_t code);
    void chipGotProgress(double overall, double step, const std::string& msg);
    void chipGotResult(uint64_t readId, std::unique_ptr<IChipReadResult> result);
    void eidGotEvent(uint32_t event);

private:
    void installHandlers();
    // Runs a handler so that nothing it throws escapes (the slot guard names
    // it on the console); with `errorOnFailure` a failed document ends in
    // "error".
    void guarded(const char* what, const std::function<void()>& fn, bool errorOnFailure);

    TScanStationServices fServices;
    TProgSettings& fSettings;
    TStatsRecorder fRecorder;
    TOutputPoster fPoster;
    TEidReaderControl fEid;
    TRoadTimer fChipTimer;
    TRoadTimer fHideTimer;
    TScannerLink fScanner;
    std::unique_ptr<TScanRoad> fRoad;
};

}  // namespace velmora
