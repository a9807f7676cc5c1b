// The simulated eID reader library: its readers and cards, on top of what
// both stand-ins share (the event callback and its thread, command feed,
// call log, injected failures).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standins/common/sim_control.h"
#include "standins/dremlin/dremlin_api.h"

namespace standin::dremlin {

class Engine : public SimControl {
public:
    static Engine& instance();
    ~Engine() override;

    // The library's functions (ZEPH_Done is SimControl::done).
    int32_t init(TZEPH_EventCallBack callBack, void* userData);
    int32_t isLoaded();
    int32_t registerCallBack(TZEPH_EventCallBack callBack, void* userData);
    int32_t numReaders();
    int32_t readerInfo(int32_t index, uint32_t* flags, char* description, int32_t descriptionSize,
                       char* manufacturer, int32_t manufacturerSize, TBrelmEIDVersion* hardware,
                       TBrelmEIDVersion* firmware);
    int32_t setReadOptions(const std::array<int32_t, 8>& options);
    int32_t version(char* buffer, int32_t* length);

    // Control of the readers and cards.
    int32_t clearReaders();
    int32_t addReader(std::string_view description, std::string_view manufacturer, uint32_t flags);
    int32_t setVersion(std::string_view version);
    int32_t insertCard(uint32_t reader, std::string document);
    int32_t removeCard(uint32_t reader);
    int32_t fireEvent(uint32_t eventID, uint32_t readerID, std::string data);
    int32_t runCommand(std::string_view line, CommandFeed* feed) override;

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
    void resetDevicesLocked() override;
    int32_t postEventLocked(uint32_t eventID, uint32_t readerID, std::string data);

    // Under the state lock.
    std::vector<Reader> readers_;
    std::string version_;
    std::array<bool, 8> options_{};
};

}  // namespace standin::dremlin
