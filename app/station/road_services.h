// The services the scan road is given, over the program's own clients: the
// statistics store records a row, the output service posts the outcome
// document, the eID reader is stopped and started around a chip read and
// gives the card's values, and single-shot timers bound a chip read and the
// time a verdict stays on screen.
//
// Main thread only. A null client is simply not used.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/station/scan_road.h"

namespace velmora {

class TBrelmEIDReader;
class TDMStats;
class TXMLService;

class TStatsRecorder : public IScanRecorder {
public:
    explicit TStatsRecorder(TDMStats* stats = nullptr) : fStats(stats) {}
    // The store is made after the window; until then verdicts are not stored.
    void setStore(TDMStats* stats) { fStats = stats; }
    void addScan(const TScanOutcome& outcome) override;

private:
    TDMStats* fStats;
};

class TOutputPoster : public IOutcomePoster {
public:
    explicit TOutputPoster(TXMLService* output) : fOutput(output) {}
    void post(const std::string& json) override;

private:
    TXMLService* fOutput;
};

class TEidReaderControl : public IEidReaderControl {
public:
    explicit TEidReaderControl(TBrelmEIDReader* reader) : fReader(reader) {}
    bool stopEidReader() override;
    void startEidReader() override;
    // The card's values, built and processed from the reader's elements.
    std::unique_ptr<TScanEIDResultHandler> readEidResult() override;

private:
    TBrelmEIDReader* fReader;
};

// A single-shot QTimer; `onTimeout` runs when a started time is not stopped
// before it runs out.
class TRoadTimer : public IRoadTimer {
public:
    explicit TRoadTimer(std::function<void()> onTimeout);
    void start(int ms) override;
    void stop() override;
    bool isActive() const { return fTimer.isActive(); }
    int interval() const { return fTimer.interval(); }

private:
    QTimer fTimer;
};

}  // namespace velmora
