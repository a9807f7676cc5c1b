/*
 * Runs posted tasks on one thread that holds its own reference to the Shared block, so a thread
 * let go by stop() still has its queue and flags. The thread takes one task at a time under the
 * mutex, runs it with the lock released and busy set, and ends when stopping is set. post,
 * waitIdle and stop meet it through the same mutex and condition variable.
 */
#include "standins/common/event_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/export_guard.h"

namespace standin {

namespace {
// Set only inside the worker thread, so stop() and CallbackGate::set can tell when they run on it.
thread_local bool tlsIsWorker = false;
}

struct EventWorker::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    bool busy = false;
    bool finished = false;
};

EventWorker::~EventWorker()
{
    // After 5000 ms a task still running is left to its detached thread.
    stop(std::chrono::milliseconds(5000));
}

void EventWorker::start()
{
    if (shared_) return;
    auto s = std::make_shared<Shared>();
    thread_ = std::thread([s] {
        tlsIsWorker = true;
        std::unique_lock<std::mutex> lock(s->mutex);
        for (;;) {
            s->cv.wait(lock, [&] { return s->stopping || !s->queue.empty(); });
            if (s->stopping) break;
            std::function<void()> task = std::move(s->queue.front());
            s->queue.pop_front();
            s->busy = true;
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A host callback that throws must not end the thread.
                plat::reportCaughtException("stand-in event callback");
            }
            task = nullptr;  // release what the task captured outside the lock
            lock.lock();
            s->busy = false;
            s->cv.notify_all();
        }
        s->finished = true;
        s->cv.notify_all();
    });
    shared_ = std::move(s);
}

bool EventWorker::post(std::function<void()> task)
{
    if (!shared_) return false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->stopping) return false;
        shared_->queue.push_back(std::move(task));
    }
    shared_->cv.notify_all();
    return true;
}

void EventWorker::requestStop()
{
    if (!shared_) return;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        // Queued tasks are moved out and destroyed when this function returns, after the lock is
        // released.
        dropped.swap(shared_->queue);
    }
    shared_->cv.notify_all();
}

bool EventWorker::stop(std::chrono::milliseconds bound)
{
    if (!shared_) return true;
    // Moving shared_ out first makes running() false and post() fail from here on.
    std::shared_ptr<Shared> s = std::move(shared_);
    std::deque<std::function<void()>> dropped;
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(s->mutex);
        s->stopping = true;
        dropped.swap(s->queue);
        s->cv.notify_all();
        // On the worker thread itself finished stays false, so the thread is detached instead of
        // joining itself.
        if (!tlsIsWorker) finished = s->cv.wait_for(lock, bound, [&] { return s->finished; });
    }
    dropped.clear();
    if (finished) {
        thread_.join();
        return true;
    }
    thread_.detach();
    return false;
}

bool EventWorker::waitIdle(std::chrono::milliseconds bound) const
{
    if (!shared_) return true;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->cv.wait_for(lock, bound, [&] { return shared_->queue.empty() && !shared_->busy; });
}

bool EventWorker::onWorkerThread()
{
    return tlsIsWorker;
}

}  // namespace standin
