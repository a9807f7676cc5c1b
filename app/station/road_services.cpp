#include "app/station/road_services.h"

#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uScanEIDResultHandler.h"
#include "app/output/uOutputSending.h"
#include "app/stats/uDMStats.h"

namespace velmora {

void TStatsRecorder::addScan(const TScanOutcome& outcome)
{
    if (fStats) fStats->addScan(outcome.age, outcome.gender, outcome.doctype, outcome.state);
}

void TOutputPoster::post(const std::string& json)
{
    if (fOutput) fOutput->SendDoc("", json, "application/json");
}

bool TEidReaderControl::stopEidReader()
{
    if (!fReader) return false;
    fReader->disconnect();
    return true;
}

void TEidReaderControl::startEidReader()
{
    if (fReader) fReader->connect();
}

std::unique_ptr<TScanEIDResultHandler> TEidReaderControl::readEidResult()
{
    if (!fReader) return nullptr;
    auto result = std::make_unique<TScanEIDResultHandler>(fReader);
    result->process();
    return result;
}

TRoadTimer::TRoadTimer(std::function<void()> onTimeout)
{
    fTimer.setSingleShot(true);
    QObject::connect(&fTimer, &QTimer::timeout, &fTimer, std::move(onTimeout));
}

void TRoadTimer::start(int ms)
{
    fTimer.start(ms);
}

void TRoadTimer::stop()
{
    fTimer.stop();
}

}  // namespace velmora
