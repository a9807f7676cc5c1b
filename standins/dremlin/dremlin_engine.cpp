#include "standins/dremlin/dremlin_engine.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

namespace standin::dremlin {

static_assert(ZEPH_OK == kOk && ZEPH_E_NOT_INITIALISED == kNotInitialised &&
              ZEPH_E_BAD_ARGUMENT == kBadArgument && ZEPH_E_INTERNAL == kInternal);

namespace {

constexpr const char* kDefaultVersion = "1.0.0-sim";

constexpr std::array<const char*, 8> kFunctions = {"ZEPH_Init",
                                                   "ZEPH_Done",
                                                   "ZEPH_ISLoaded",
                                                   "ZEPH_RegisterEventCallBack",
                                                   "ZEPH_NumReadersAvail",
                                                   "ZEPH_GetReaderInfo",
                                                   "ZEPH_SetReadOptions",
                                                   "ZEPH_GetVersion"};

// The arrays of the card data document, in the order of ZEPH_SetReadOptions.
constexpr std::array<const char*, 8> kOptionArrays = {
    "id", "address", "photo", "carddata", "mcert", "sign_data_file", "sign_address_file", "certificates"};

// A zero-terminated text within a buffer of `size` bytes.
void copyTerminated(std::string_view text, char* buffer, int32_t size)
{
    if (!buffer || size <= 0) return;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The words of the command language that set the reader up.
constexpr std::string_view kSetupCommands[] = {"readers", "reader", "version"};

constexpr SimControl::Names kNames{
    "dremlin", "ZEPH_Done", kFunctions, kSetupCommands, "DREMLIN_SIM_COMMANDS", "DREMLIN_SIM_LOG", 1};

}  // namespace

Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

Engine::Engine() : SimControl(kNames)
{
    resetDevicesLocked();
}

Engine::~Engine()
{
    shutDown();
}

void Engine::resetDevicesLocked()
{
    readers_.clear();
    readers_.push_back(Reader{"Simulated eID Reader 0", "Dremlin Sim", 0, {1, 0}, {1, 0}, false});
    version_ = kDefaultVersion;
    options_.fill(true);
}

int32_t Engine::postEventLocked(uint32_t eventID, uint32_t readerID, std::string data)
{
    auto gate = gate_;
    // The string is exactly as long as the data handed over; the callback
    // gets no terminator to rely on.
    std::vector<char> bytes(data.begin(), data.end());
    return postLocked([gate, eventID, readerID, bytes = std::move(bytes)] {
        gate->invoke(0, [&](const CallbackGate::Target& t) {
            reinterpret_cast<TZEPH_EventCallBack>(t.fn)(t.user, eventID, readerID,
                                                        bytes.empty() ? nullptr : bytes.data(),
                                                        static_cast<uint32_t>(bytes.size()));
        });
    });
}

// ---- the library's functions ----

int32_t Engine::init(TZEPH_EventCallBack callBack, void* userData)
{
    std::lock_guard<std::mutex> life(life_);
    const std::string args = fnArg(callBack) + "," + ptrArg(userData);
    std::shared_ptr<CallbackGate> gate;
    std::chrono::milliseconds bound;
    {
        std::lock_guard<std::mutex> lock(state_);
        int32_t r = ZEPH_OK;
        if (auto f = forcedLocked("ZEPH_Init"))
            r = *f;
        else if (!callBack)
            r = ZEPH_E_BAD_ARGUMENT;
        if (r != ZEPH_OK) {
            logCall("ZEPH_Init", args, r);
            return r;
        }
        gate = gate_;
        bound = stopTimeout_;
        if (!initialised_) {
            gate->set(0, anyFn(callBack), userData, bound);
            startLocked();
            postEventLocked(ZEPH_EVENT_WATCHER_CONNECTED, 0, {});
            gate.reset();
        }
    }
    if (gate) {
        // Initialised already: the new callback takes the old one's place.
        gate->set(0, anyFn(callBack), userData, bound);
    } else {
        startFeed();
    }
    logCall("ZEPH_Init", args, ZEPH_OK);
    return ZEPH_OK;
}

int32_t Engine::isLoaded()
{
    return callFrame("ZEPH_ISLoaded", "", []() -> int32_t { return 1; });
}

int32_t Engine::registerCallBack(TZEPH_EventCallBack callBack, void* userData)
{
    return setCallback("ZEPH_RegisterEventCallBack", 0, anyFn(callBack), userData);
}

int32_t Engine::numReaders()
{
    return callFrame("ZEPH_NumReadersAvail", "",
                     [&]() -> int32_t { return static_cast<int32_t>(readers_.size()); });
}

int32_t Engine::readerInfo(int32_t index, uint32_t* flags, char* description, int32_t descriptionSize,
                           char* manufacturer, int32_t manufacturerSize, TBrelmEIDVersion* hardware,
                           TBrelmEIDVersion* firmware)
{
    const std::string args = numArg(index) + "," + ptrArg(flags) + "," + ptrArg(description) + "," +
                             numArg(descriptionSize) + "," + ptrArg(manufacturer) + "," +
                             numArg(manufacturerSize) + "," + ptrArg(hardware) + "," + ptrArg(firmware);
    return callFrame("ZEPH_GetReaderInfo", args, [&]() -> int32_t {
        if (index < 0 || index >= static_cast<int32_t>(readers_.size())) return ZEPH_E_NO_SUCH_READER;
        const Reader& reader = readers_[static_cast<std::size_t>(index)];
        if (flags) *flags = reader.flags;
        copyTerminated(reader.description, description, descriptionSize);
        copyTerminated(reader.manufacturer, manufacturer, manufacturerSize);
        if (hardware) *hardware = reader.hardware;
        if (firmware) *firmware = reader.firmware;
        return ZEPH_OK;
    });
}

int32_t Engine::setReadOptions(const std::array<int32_t, 8>& options)
{
    std::string args;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i) args += ',';
        args += numArg(options[i]);
    }
    return callFrame("ZEPH_SetReadOptions", args, [&]() -> int32_t {
        for (std::size_t i = 0; i < options.size(); ++i) options_[i] = options[i] != 0;
        return ZEPH_OK;
    });
}

int32_t Engine::version(char* buffer, int32_t* length)
{
    return callFrame("ZEPH_GetVersion", ptrArg(buffer) + "," + (length ? numArg(*length) : "null"),
                     [&]() -> int32_t {
                         if (!buffer || !length) return ZEPH_E_BAD_ARGUMENT;
                         const std::size_t room = *length > 0 ? static_cast<std::size_t>(*length) : 0;
                         const std::size_t n = std::min(room, version_.size());
                         std::memcpy(buffer, version_.data(), n);
                         if (n < room) buffer[n] = '\0';
                         *length = static_cast<int32_t>(n);
                         return ZEPH_OK;
                     });
}

// ---- control ----

int32_t Engine::clearReaders()
{
    std::lock_guard<std::mutex> lock(state_);
    readers_.clear();
    return ZEPH_OK;
}

int32_t Engine::addReader(std::string_view description, std::string_view manufacturer, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(state_);
    readers_.push_back(
        Reader{std::string(description), std::string(manufacturer), flags, {1, 0}, {1, 0}, false});
    return static_cast<int32_t>(readers_.size() - 1);
}

int32_t Engine::setVersion(std::string_view version)
{
    std::lock_guard<std::mutex> lock(state_);
    version_ = std::string(version);
    return ZEPH_OK;
}

std::string Engine::filterDocument(const std::string& document, const std::array<bool, 8>& options)
{
    if (std::all_of(options.begin(), options.end(), [](bool on) { return on; })) return document;
    auto json = nlohmann::ordered_json::parse(document, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return document;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (!options[i]) json.erase(kOptionArrays[i]);
    return json.dump();
}

int32_t Engine::insertCard(uint32_t reader, std::string document)
{
    std::lock_guard<std::mutex> lock(state_);
    if (!initialised_) return ZEPH_E_NOT_INITIALISED;
    if (reader >= readers_.size()) return ZEPH_E_NO_SUCH_READER;
    Reader& r = readers_[reader];
    // All events of one card under one lock: nothing comes between them.
    if (r.cardPresent) postEventLocked(ZEPH_EVENT_CARD_REMOVED, reader, {});
    r.cardPresent = true;
    postEventLocked(ZEPH_EVENT_CARD_INSERTED, reader, {});
    postEventLocked(ZEPH_EVENT_READING_STARTED, reader, {});
    postEventLocked(ZEPH_EVENT_READ_PROGRESS, reader, {});
    postEventLocked(ZEPH_EVENT_DATA_READ, reader, filterDocument(document, options_));
    postEventLocked(ZEPH_EVENT_READING_DONE, reader, {});
    return ZEPH_OK;
}

int32_t Engine::removeCard(uint32_t reader)
{
    std::lock_guard<std::mutex> lock(state_);
    if (!initialised_) return ZEPH_E_NOT_INITIALISED;
    if (reader >= readers_.size()) return ZEPH_E_NO_SUCH_READER;
    if (!readers_[reader].cardPresent) return ZEPH_E_NO_CARD;
    readers_[reader].cardPresent = false;
    postEventLocked(ZEPH_EVENT_CARD_REMOVED, reader, {});
    return ZEPH_OK;
}

int32_t Engine::fireEvent(uint32_t eventID, uint32_t readerID, std::string data)
{
    std::lock_guard<std::mutex> lock(state_);
    return postEventLocked(eventID, readerID, std::move(data));
}

}  // namespace standin::dremlin
