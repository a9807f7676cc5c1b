// The simulated scanner driver: its units, the connection, the callbacks
// and the thread that delivers events and data, and the command feed.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standins/common/call_log.h"
#include "standins/common/callback_gate.h"
#include "standins/common/command_feed.h"
#include "standins/common/event_worker.h"
#include "standins/quorvix/quorvix_api.h"

namespace quorvix {

class Engine {
public:
    static Engine& instance();
    ~Engine();

    // The library's functions.
    int32_t init();
    int32_t done();
    int32_t version(char* buffer, int32_t* length, bool extras);
    int32_t scanForDevices(int32_t* count);
    int32_t enumScanners(TQvEnumCallBack callBack, void* userData);
    int32_t drawIcon(int32_t unit, TQvCanvas* canvas, int32_t left, int32_t top, int32_t right,
                     int32_t bottom);
    int32_t setCallBack(int slot, standin::CallbackGate::AnyFn fn, void* userData);
    int32_t connect(int32_t unit);
    int32_t disconnect();
    int32_t isConnected();
    int32_t getEnabled(bool barcodes);
    int32_t setEnabled(bool barcodes, int32_t enabled);
    int32_t preferredCount(int32_t* count);
    int32_t preferredInfo(int32_t index, TQvNFCDeviceInfo* info);
    int32_t connectedSerial(char* buffer, int32_t* length);
    int32_t connectedInfo(TScannerDeviceInfo* info);

    // Control.
    int32_t reset();
    int32_t isInitialised();
    int32_t addUnit(const TScannerDeviceInfo& info);
    int32_t removeUnit(int32_t unit);
    int32_t addPreferred(int32_t unit, std::string_view name, int32_t answer);
    int32_t setSerial(int32_t unit, std::string_view serial);
    int32_t setVersion(const char* version, const char* extras);
    int32_t layDocument(int32_t dataType, std::vector<uint8_t> mrz);
    int32_t fireEvent(int32_t code);
    int32_t fireData(int32_t dataType, std::vector<uint8_t> data, int32_t p1, int32_t p2, int32_t p3,
                     uintptr_t p4);
    int32_t fireError(int32_t code);
    int32_t waitIdle(int32_t milliseconds);
    int32_t failFunction(std::string_view name, int32_t code);
    int32_t clearFailures();
    int32_t callLog(char* buffer, int32_t* length);
    int32_t clearCallLog();
    int32_t setStopTimeout(int32_t milliseconds);
    // One line of the command language; `feed` is set when it comes from
    // the command file (waiting commands then end early on stop).
    int32_t runCommand(std::string_view line, standin::CommandFeed* feed);
    static bool isSetupCommand(std::string_view line);

    enum Slot { kDataSlot = 0, kEventSlot = 1, kErrorSlot = 2 };

private:
    struct Unit {
        TScannerDeviceInfo info{};
        std::vector<std::pair<std::string, int32_t>> preferred;  // name, answer
        std::string serial;
    };

    Engine();
    // The injected answer of a function, when there is one (state lock held).
    std::optional<int32_t> forcedLocked(const char* function) const;
    void log(std::string line) { log_.add(std::move(line)); }
    int32_t postLocked(std::function<void()> task);  // state lock held
    void resetStateLocked();
    Unit defaultUnit(int number) const;
    bool pauseFor(std::chrono::milliseconds ms, standin::CommandFeed* feed);

    std::mutex life_;           // init, done and reset, one at a time
    mutable std::mutex state_;  // everything below
    bool initialised_ = false;
    std::vector<Unit> units_;
    int32_t connected_ = -1;
    bool images_ = true;
    bool barcodes_ = false;
    std::string version_;
    std::string extras_;
    std::map<std::string, int32_t, std::less<>> failures_;
    std::chrono::milliseconds stopTimeout_{5000};
    std::shared_ptr<standin::CallbackGate> gate_;
    standin::EventWorker worker_;
    standin::CommandFeed feed_;
    standin::CommandFeed::Position feedPosition_;
    standin::CallLog log_{"QUORVIX_SIM_LOG"};
};

}  // namespace quorvix
