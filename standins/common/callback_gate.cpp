/*
 * Keeps a busy count per slot that invoke raises and release lowers; set waits on the condition
 * variable for that count to reach zero before an unregister returns.
 */
#include "standins/common/callback_gate.h"

#include "standins/common/event_worker.h"

namespace standin {

void CallbackGate::set(std::size_t slot, AnyFn fn, void* user, std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (slot >= slots_.size()) return;
    slots_[slot].target = Target{fn, fn ? user : nullptr};
    // A worker-thread caller may be inside a call through this very slot, so it skips the wait.
    if (fn == nullptr && !EventWorker::onWorkerThread())
        cv_.wait_for(lock, bound, [&] { return slots_[slot].busy == 0; });
}

void CallbackGate::clearAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& s : slots_) s.target = Target{};
}

bool CallbackGate::isSet(std::size_t slot) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slot < slots_.size() && slots_[slot].target.fn != nullptr;
}

void CallbackGate::release(std::size_t slot)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --slots_[slot].busy;
    }
    cv_.notify_all();
}

}  // namespace standin
