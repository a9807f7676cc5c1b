// The host's registered callbacks, each with its user data. A call through a
// slot reads the slot and marks it in use; clearing a slot waits (bounded)
// until a call through it on the worker thread has returned, so once a host
// has unregistered a callback the library no longer runs it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace standin {

class CallbackGate {
public:
    using AnyFn = void (*)();
    struct Target {
        AnyFn fn = nullptr;
        void* user = nullptr;
    };

    explicit CallbackGate(std::size_t slots) : slots_(slots) {}

    // Sets a slot. When the function is null (unregister), waits up to
    // `bound` for a call through the slot that is in progress, unless the
    // caller is that call's own thread.
    void set(std::size_t slot, AnyFn fn, void* user, std::chrono::milliseconds bound);
    // Empties every slot without waiting.
    void clearAll();
    bool isSet(std::size_t slot) const;

    // Calls `call(target)` when the slot is set; false when it is empty.
    template <class F>
    bool invoke(std::size_t slot, F&& call)
    {
        Target target;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (slot >= slots_.size() || slots_[slot].target.fn == nullptr) return false;
            target = slots_[slot].target;
            ++slots_[slot].busy;
        }
        struct Release {
            CallbackGate* gate;
            std::size_t slot;
            ~Release() { gate->release(slot); }
        } release{this, slot};
        call(target);
        return true;
    }

private:
    struct Slot {
        Target target;
        int busy = 0;
    };
    void release(std::size_t slot);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Slot> slots_;
};

// A host's function pointer as a slot keeps it; the slot's user casts it
// back to the same type before calling.
template <class Fn>
CallbackGate::AnyFn anyFn(Fn fn)
{
    return reinterpret_cast<CallbackGate::AnyFn>(fn);
}

}  // namespace standin
