#include "app/station/scan_station.h"

#include <cmath>

#include "app/clients/chip_read_client.h"
#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uQuorvixHandler.h"
#include "app/settings/uProgSettings.h"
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
    return road.settings ? *road.settings : ProgSettings();
}

}  // namespace

TScanStation::TScanStation(IScanView& view, TScanStationServices services, TStationGuard guard)
    : fServices(std::move(services)),
      fGuard(std::move(guard)),
      fRecorder(fServices.stats),
      fPoster(fServices.output),
      fEid(fServices.eid),
      fChipTimer([this] {
          fGuard(
              "chip time-out", [this] { fRoad->chipReadTimedOut(); }, true);
      }),
      fScanner(fServices.scanner, settingsOf(fServices.road))
{
    TScanRoadServices road = fServices.road;
    road.recorder = &fRecorder;
    road.poster = &fPoster;
    road.nfc = &fScanner;
    road.chipTimer = &fChipTimer;
    road.eid = &fEid;
    fRoad = std::make_unique<TScanRoad>(view, road);
}

TScanStation::~TScanStation()
{
    if (fServices.scanner) {
        fServices.scanner->SetOnGotData({});
        fServices.scanner->SetOnGotEvent({});
        fServices.scanner->SetOnGotError({});
        try {
            fServices.scanner->disconnect();
        } catch (...) {
            plat::reportCaughtException("scanner disconnect at station end");
        }
    }
    if (IChipReadClient* chip = fServices.road.chip) {
        chip->setOnResults({});
        chip->setOnProgress({});
    }
    if (fServices.eid) fServices.eid->SetOnEvent({});
}

void TScanStation::start()
{
    installHandlers();
    if (fServices.scanner)
        fGuard(
            "scanner connect", [this] { fScanner.connectLast(); }, false);
}

void TScanStation::installHandlers()
{
    if (fServices.scanner) {
        fServices.scanner->SetOnGotData(
            [this](int32_t type, const uint8_t* data, int32_t length, int32_t, int32_t, int32_t, uintptr_t) {
                fGuard(
                    "scanner data", [&] { scannerGotData(type, data, length); }, true);
            });
        fServices.scanner->SetOnGotEvent([this](int32_t code) {
            fGuard(
                "scanner event", [&] { scannerGotEvent(code); }, false);
        });
        fServices.scanner->SetOnGotError([this](int32_t code) {
            fGuard(
                "scanner error", [&] { scannerGotError(code); }, false);
        });
    }
    if (IChipReadClient* chip = fServices.road.chip) {
        chip->setOnProgress([this](double overall, double step, const std::string& msg) {
            fGuard(
                "chip progress", [&] { chipGotProgress(overall, step, msg); }, false);
        });
        chip->setOnResults([this](uint64_t readId, std::unique_ptr<IChipReadResult> result) {
            fGuard(
                "chip result", [&] { chipGotResult(readId, std::move(result)); }, true);
        });
    }
    if (fServices.eid) {
        fServices.eid->SetOnEvent([this](TBrelmEIDReader*, uint32_t event, uint32_t, const char*, uint32_t) {
            fGuard(
                "eid event", [&] { eidGotEvent(event); }, true);
        });
    }
}

void TScanStation::scannerGotData(int32_t dataType, const uint8_t* data, int32_t length)
{
    console("Got Data : " + std::to_string(dataType) + " - " + std::to_string(length));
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
