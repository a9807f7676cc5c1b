// The scan station: the program's clients joined to the scan road. It owns
// the road and the services the road is given, takes the scanner's data
// (decoded to MRZ text), events and errors, the chip reading client's results
// and progress and the eID reader's events, and keeps the scanner connected
// (TScannerLink). The view (the main window) only shows what the road decides.
//
// Main thread only. Every client's handler runs through the owner's guard,
// so no exception leaves it; a document's handler that fails ends in "error".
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

// Runs `fn` so that nothing it throws escapes; `what` names it on the
// console, and with `errorOnFailure` a failed document ends in "error".
using TStationGuard =
    std::function<void(const char* what, const std::function<void()>& fn, bool errorOnFailure)>;

class TScanStation {
public:
    TScanStation(IScanView& view, TScanStationServices services, TStationGuard guard);
    // Unhooks every client and disconnects the scanner: nothing may call
    // back into a station that is going.
    ~TScanStation();
    TScanStation(const TScanStation&) = delete;
    TScanStation& operator=(const TScanStation&) = delete;

    // Hooks the clients' handlers and connects the scanner unit chosen last.
    void start();
    TScanRoad& road() { return *fRoad; }
    const TScanRoad& road() const { return *fRoad; }
    TScannerLink& scanner() { return fScanner; }
    TProgSettings& settings() const { return fRoad->settings(); }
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

    TScanStationServices fServices;
    TStationGuard fGuard;
    TStatsRecorder fRecorder;
    TOutputPoster fPoster;
    TEidReaderControl fEid;
    TChipReadTimer fChipTimer;
    TScannerLink fScanner;
    std::unique_ptr<TScanRoad> fRoad;
};

}  // namespace velmora
