// A thread of its own for calls that may never return. A PC/SC command to a
// chip that stays in the field and stops answering blocks in SCardTransmit
// for as long as the reader's driver lets it, and nothing in PC/SC cancels a
// transmit in flight. The caller therefore never makes such a call itself:
// it hands it to this thread and waits for it up to a limit, or until it is
// told to stop waiting (the host ending the library).
//
// A call that was not waited for to its end is abandoned with the thread:
// the thread keeps everything the call uses (the call owns its data), runs
// the farewell once the call has returned (to close what it held) and ends
// by itself. So a call that never returns costs this thread, never memory
// that is freed under it; its code stays loaded as the library holds its own
// file for the life of the process.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

class TCallThread {
public:
    using TCall = std::function<void()>;
    using TLimit = std::optional<std::chrono::steady_clock::time_point>;
    enum class TWait {
        done,      // the call returned
        timedOut,  // the limit passed first: the thread is abandoned
        stopped,   // stop() came first (or before): the thread is abandoned
    };

    // `farewell` runs on the thread as it ends, whether it is joined or
    // abandoned; it must own (or share) what it uses. The owner's end waits
    // for it at most `farewellLimit`.
    explicit TCallThread(TCall farewell = {},
                         std::chrono::milliseconds farewellLimit = std::chrono::milliseconds(2000));
    // An idle thread runs its farewell and is joined, unless the farewell
    // outlasts its limit; a busy (abandoned) one is left to run its call to
    // the end, then the farewell, by itself.
    ~TCallThread();
    TCallThread(const TCallThread&) = delete;
    TCallThread& operator=(const TCallThread&) = delete;

    // Runs `call` on the thread and waits until it returns, `limit` passes or
    // stop() is called. An abandoned thread runs nothing more: every later
    // call answers at once as the abandonment did (timedOut or stopped).
    // One caller at a time.
    TWait run(TCall call, TLimit limit);
    // From any thread: the wait under way, and every later one, ends at once.
    void stop();
    bool abandoned() const;

private:
    struct TShared;
    std::shared_ptr<TShared> fShared;
    std::chrono::milliseconds fFarewellLimit;
};

}  // namespace sorvane
