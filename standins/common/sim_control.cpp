/*
 * Implements the shared Done and control functions over the base's locks, threads and tables.
 * life_ keeps init, done and reset one at a time, while state_ guards failures, the stop bound,
 * the gate pointer and the devices. Done and reset clear initialised_ and stop further callbacks
 * under state_, then end the feed and the worker outside it, so a callback or command still
 * running can call into the library and take state_. Library functions go through callFrame, where
 * an injected answer replaces the body and each call is logged.
 */
#include "standins/common/sim_control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "standins/common/sim_text.h"

namespace standin {

// Held through a shared_ptr so setCallback can wait on its own copy and reset can swap in new
// slots.
SimControl::SimControl(const Names& names)
    : gate_(std::make_shared<CallbackGate>(names.callbackSlots)), names_(names), log_(names.logVariable)
{
}

void SimControl::shutDown()
{
    stopThreads(stopTimeout_);
}

std::chrono::milliseconds SimControl::requestStopLocked()
{
    // With initialised_ false, postLocked refuses new deliveries.
    initialised_ = false;
    // From here on no callback starts, even before the threads are joined.
    worker_.requestStop();
    return stopTimeout_;
}

void SimControl::stopThreads(std::chrono::milliseconds bound)
{
    feed_.stop();
    worker_.stop(bound);
}

int32_t SimControl::done()
{
    std::lock_guard<std::mutex> life(life_);
    std::chrono::milliseconds bound;
    {
        std::lock_guard<std::mutex> lock(state_);
        // An injected Done answer returns before anything stops, leaving the library initialised.
        if (auto f = forcedLocked(names_.doneFunction)) {
            logCall(names_.doneFunction, "", *f);
            return *f;
        }
        if (!initialised_) {
            logCall(names_.doneFunction, "", kNotInitialised);
            return kNotInitialised;
        }
        onDoneLocked();
        bound = requestStopLocked();
    }
    // Outside the state lock, so a running callback that calls the library is not blocked while
    // Done waits for it.
    stopThreads(bound);
    gate_->clearAll();
    logCall(names_.doneFunction, "", kOk);
    return kOk;
}

int32_t SimControl::reset()
{
    std::lock_guard<std::mutex> life(life_);
    std::chrono::milliseconds bound;
    {
        std::lock_guard<std::mutex> lock(state_);
        bound = requestStopLocked();
    }
    stopThreads(bound);
    std::lock_guard<std::mutex> lock(state_);
    // A fresh set of slots: a callback still running past the stop bound
    // keeps the old one.
    gate_ = std::make_shared<CallbackGate>(names_.callbackSlots);
    failures_.clear();
    stopTimeout_ = kDefaultStopTimeout;
    // A feed started later reads its command file from the first byte.
    feedPosition_ = {};
    resetDevicesLocked();
    log_.clear();
    return kOk;
}

int32_t SimControl::isInitialised()
{
    std::lock_guard<std::mutex> lock(state_);
    return initialised_ ? 1 : 0;
}

int32_t SimControl::waitIdle(int32_t milliseconds)
{
    // The worker is only started and stopped under the life lock.
    std::lock_guard<std::mutex> life(life_);
    return worker_.waitIdle(std::chrono::milliseconds(std::max(milliseconds, 0))) ? kOk : 1;
}

int32_t SimControl::failFunction(std::string_view name, int32_t code)
{
    // Only names in names_.functions take an injected answer; an unknown name gives kBadArgument
    // and changes nothing.
    if (std::find(names_.functions.begin(), names_.functions.end(), name) == names_.functions.end())
        return kBadArgument;
    std::lock_guard<std::mutex> lock(state_);
    failures_[std::string(name)] = code;
    return kOk;
}

int32_t SimControl::clearFailures()
{
    std::lock_guard<std::mutex> lock(state_);
    failures_.clear();
    return kOk;
}

int32_t SimControl::callLog(char* buffer, int32_t* length)
{
    return copyTwoCall(log_.text(), buffer, length) ? kOk : kBadArgument;
}

int32_t SimControl::clearCallLog()
{
    log_.clear();
    return kOk;
}

int32_t SimControl::setStopTimeout(int32_t milliseconds)
{
    // 0 is allowed: stopping then checks once and, if a callback is still running, lets the thread
    // go at once.
    if (milliseconds < 0) return kBadArgument;
    std::lock_guard<std::mutex> lock(state_);
    stopTimeout_ = std::chrono::milliseconds(milliseconds);
    return kOk;
}

bool SimControl::isSetupCommand(std::string_view line) const
{
    const auto word = splitWord(line).first;
    // The shared failure commands set up as the engines' own setup words do.
    if (word == "fail" || word == "clear-failures") return true;
    return std::find(names_.setupCommands.begin(), names_.setupCommands.end(), word) !=
           names_.setupCommands.end();
}

std::optional<int32_t> SimControl::forcedLocked(const char* function) const
{
    auto it = failures_.find(std::string_view(function));
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

void SimControl::logCall(const char* function, const std::string& args, int32_t result)
{
    log_.add(std::string(function) + "(" + args + ")=" + std::to_string(result));
}

int32_t SimControl::setCallback(const char* function, std::size_t slot, CallbackGate::AnyFn fn,
                                void* userData)
{
    std::shared_ptr<CallbackGate> gate;
    std::chrono::milliseconds bound{};
    const int32_t result = callFrame(function, fnArg(fn) + "," + ptrArg(userData), [&] {
        // Copied under the state lock, so a reset swapping gate_ does not affect this call.
        gate = gate_;
        bound = stopTimeout_;
        return kOk;
    });
    // An injected answer leaves the slot as it is.
    if (!gate) return result;
    // Outside the state lock: unregistering may wait for a running callback,
    // which may itself call into the library.
    gate->set(slot, fn, userData, bound);
    return kOk;
}

void SimControl::startLocked()
{
    // Worker first, then the flag, both under the state lock, so a postLocked that sees
    // initialised_ finds the thread running.
    worker_.start();
    initialised_ = true;
}

void SimControl::startFeed()
{
    const char* path = std::getenv(names_.commandsVariable);
    // No variable, or an empty one, means no command feed.
    if (!path || !*path) return;
    feed_.start(
        path, &feedPosition_,
        [this](const std::string& line) {
            // A failing command is reported with its first word, and the feed goes on to the next
            // line.
            if (runCommand(line, &feed_) != kOk) {
                auto word = splitWord(line).first;
                std::fprintf(stderr, "%s stand-in: cannot run command \"%.*s\"\n", names_.library,
                             static_cast<int>(word.size()), word.data());
            }
        },
        [this](std::string_view line) { return isSetupCommand(line); });
}

int32_t SimControl::postLocked(std::function<void()> task)
{
    if (!initialised_) return kNotInitialised;
    return worker_.post(std::move(task)) ? kOk : kNotInitialised;
}

std::optional<int32_t> SimControl::runSharedCommand(std::string_view word, std::string_view rest,
                                                    CommandFeed* feed)
{
    if (word == "fail") {
        auto [name, code] = splitWord(rest);
        // For example 'fail QV_Connect 5', with QV_Connect listed in names_.functions, makes
        // callFrame answer 5 for QV_Connect until the failures are cleared.
        auto value = parseInt32(code);
        if (!value) return kBadArgument;
        return failFunction(name, *value);
    }
    if (word == "clear-failures") return clearFailures();
    if (word == "sleep") {
        auto ms = parseInt32(rest);
        // Accepts 0 to kMaxWaitMs, that is, up to ten minutes.
        if (!ms || *ms < 0 || *ms > kMaxWaitMs) return kBadArgument;
        // A wait cut short by stop still answers kOk.
        pauseFor(std::chrono::milliseconds(*ms), feed);
        return kOk;
    }
    return std::nullopt;
}

bool SimControl::pauseFor(std::chrono::milliseconds ms, CommandFeed* feed)
{
    // From the feed the wait ends on stop; from elsewhere it is a plain sleep.
    if (feed) return feed->pause(ms);
    std::this_thread::sleep_for(ms);
    return true;
}

}  // namespace standin
