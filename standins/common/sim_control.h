// What both simulated libraries keep around their own functions: the life
// and state locks, the callback thread and slots, the command feed, the call
// log, injected failures and the stop bound, with the library's Done and the
// control functions (the *SIM_ exports) that work on them. Each library's
// engine derives from it and adds its devices and functions.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "standins/common/call_log.h"
#include "standins/common/callback_gate.h"
#include "standins/common/command_feed.h"
#include "standins/common/event_worker.h"

namespace standin {

// The statuses the two outside libraries share; each engine checks its own
// header's values against these.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kNotInitialised = 1;
inline constexpr int32_t kBadArgument = 2;
inline constexpr int32_t kInternal = 99;

class SimControl {
public:
    struct Names {
        const char* library;                     // in messages: "quorvix"
        const char* doneFunction;                // "QV_Done"
        std::span<const char* const> functions;  // those a failure can be injected into
        std::span<const std::string_view> setupCommands;
        const char* commandsVariable;  // names the command file
        const char* logVariable;       // names the call log file
        std::size_t callbackSlots;
    };

    explicit SimControl(const Names& names);
    virtual ~SimControl() = default;
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    // The library's Done: no callback starts from here on; the events still
    // queued are dropped, a callback that is running may finish within the
    // stop bound, and the command feed ends.
    int32_t done();

    // Control.
    // Back to the state just after loading (Done first when needed).
    int32_t reset();
    int32_t isInitialised();
    // kOk once everything queued has been delivered, 1 when time ran out.
    int32_t waitIdle(int32_t milliseconds);
    int32_t failFunction(std::string_view name, int32_t code);
    int32_t clearFailures();
    int32_t callLog(char* buffer, int32_t* length);
    int32_t clearCallLog();
    int32_t setStopTimeout(int32_t milliseconds);
    // One line of the command language; `feed` is set when it comes from
    // the command file (waiting commands then end early on stop).
    virtual int32_t runCommand(std::string_view line, CommandFeed* feed) = 0;

protected:
    // A bounded wait, so a mistyped number cannot stall the feed for days.
    static constexpr int32_t kMaxWaitMs = 10 * 60 * 1000;

    // The devices back to their state just after loading (state lock held).
    virtual void resetDevicesLocked() = 0;
    // Done has begun (state lock held).
    virtual void onDoneLocked() {}
    // Ends the feed and the thread; the engine's destructor calls it while
    // its commands can still run.
    void shutDown();

    // The injected answer of a function, when there is one (state lock held).
    std::optional<int32_t> forcedLocked(const char* function) const;
    void logCall(const char* function, const std::string& args, int32_t result);
    // One call of a library function as each runs: under the state lock, the
    // injected answer when there is one, else `body`'s (the argument and
    // state checks, then the work), and the call logged with `args` (taken
    // before the body changes anything) and that answer.
    template <class Body>
    int32_t callFrame(const char* function, const std::string& args, Body&& body)
    {
        std::lock_guard<std::mutex> lock(state_);
        const std::optional<int32_t> forced = forcedLocked(function);
        const int32_t result = forced ? *forced : body();
        logCall(function, args, result);
        return result;
    }
    // Registers (or, with a null function, unregisters) a host callback,
    // logged as `function`.
    int32_t setCallback(const char* function, std::size_t slot, CallbackGate::AnyFn fn, void* userData);
    // The thread runs and the library counts as initialised (state lock held).
    void startLocked();
    // Reads the command file the environment names, when it does; its
    // leading setup lines run before this returns.
    void startFeed();
    // Queues a delivery for the callback thread (state lock held).
    int32_t postLocked(std::function<void()> task);
    // The commands both languages have ("fail", "clear-failures", "sleep");
    // nullopt for any other word.
    std::optional<int32_t> runSharedCommand(std::string_view word, std::string_view rest, CommandFeed* feed);
    // Sleeps; false when the feed is stopping.
    static bool pauseFor(std::chrono::milliseconds ms, CommandFeed* feed);

    std::mutex life_;           // init, done and reset, one at a time
    mutable std::mutex state_;  // everything below and the engine's devices
    bool initialised_ = false;
    static constexpr std::chrono::milliseconds kDefaultStopTimeout{5000};
    std::chrono::milliseconds stopTimeout_{kDefaultStopTimeout};
    std::shared_ptr<CallbackGate> gate_;
    EventWorker worker_;

private:
    // Whether a command file line runs before the feed's start returns.
    bool isSetupCommand(std::string_view line) const;
    // Init no longer holds and no callback starts; the stop bound (state
    // lock held).
    std::chrono::milliseconds requestStopLocked();
    // Ends the command feed, then the callback thread within `bound`.
    void stopThreads(std::chrono::milliseconds bound);

    Names names_;
    std::map<std::string, int32_t, std::less<>> failures_;
    CommandFeed feed_;
    CommandFeed::Position feedPosition_;
    CallLog log_;
};

}  // namespace standin
