// The simulated eID reader library: its readers and cards, the event
// callback and the thread that delivers the events, and the command feed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standins/common/call_log.h"
#include "standins/common/callback_gate.h"
#include "standins/common/command_feed.h"
#include "standins/common/event_worker.h"
#include "standins/dremlin/dremlin_api.h"

namespace dremlin {

class Engine {
public:
    static Engine& instance();
    ~Engine();

    // The library's functions.
    int32_t init(TZEPH_EventCallBack callBack, void* userData);
    int32_t done();
    int32_t isLoaded();
    int32_t registerCallBack(TZEPH_EventCallBack callBack, void* userData);
    int32_t numReaders();
    int32_t readerInfo(int32_t index, uint32_t* flags, char* description, int32_t descriptionSize,
                       char* manufacturer, int32_t manufacturerSize, TBrelmEIDVersion* hardware,
                       TBrelmEIDVersion* firmware);
    int32_t setReadOptions(const std::array<int32_t, 8>& options);
    int32_t version(char* buffer, int32_t* length);

    // Control.
    int32_t reset();
    int32_t isInitialised();
    int32_t clearReaders();
    int32_t addReader(std::string_view description, std::string_view manufacturer, uint32_t flags);
    int32_t setVersion(std::string_view version);
    int32_t insertCard(uint32_t reader, std::string document);
    int32_t removeCard(uint32_t reader);
    int32_t fireEvent(uint32_t eventID, uint32_t readerID, std::string data);
    int32_t waitIdle(int32_t milliseconds);
    int32_t failFunction(std::string_view name, int32_t code);
    int32_t clearFailures();
    int32_t callLog(char* buffer, int32_t* length);
    int32_t clearCallLog();
    int32_t setStopTimeout(int32_t milliseconds);
    int32_t runCommand(std::string_view line, standin::CommandFeed* feed);
    static bool isSetupCommand(std::string_view line);

    // The document as the read options let it through: arrays switched off
    // are left out of a document that is a JSON object; anything else is
    // handed over as it is.
    static std::string filterDocument(const std::string& document, const std::array<bool, 8>& options);

private:
    struct Reader {
        std::string description;
        std::string manufacturer;
        uint32_t flags = 0;
        TBrelmEIDVersion hardware{1, 0};
        TBrelmEIDVersion firmware{1, 0};
        bool cardPresent = false;
    };

    Engine();
    std::optional<int32_t> forcedLocked(const char* function) const;
    void log(std::string line) { log_.add(std::move(line)); }
    void postLocked(uint32_t eventID, uint32_t readerID, std::string data);  // state lock held
    void resetStateLocked();

    std::mutex life_;
    mutable std::mutex state_;
    bool initialised_ = false;
    std::vector<Reader> readers_;
    std::string version_;
    std::array<bool, 8> options_{};
    std::map<std::string, int32_t, std::less<>> failures_;
    std::chrono::milliseconds stopTimeout_{5000};
    std::shared_ptr<standin::CallbackGate> gate_;
    standin::EventWorker worker_;
    standin::CommandFeed feed_;
    standin::CommandFeed::Position feedPosition_;
    standin::CallLog log_{"DREMLIN_SIM_LOG"};
};

}  // namespace dremlin
