// The thread a stand-in library calls its host back from. Tasks run one at a
// time in the order they were posted. Stopping drops what is still queued,
// lets a task that is running finish and joins the thread, but never waits
// longer than a bound and never on itself, so a host that stops the library
// while its own callback waits for the stopping thread cannot hang.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace standin {

class EventWorker {
public:
    EventWorker() = default;
    ~EventWorker();
    EventWorker(const EventWorker&) = delete;
    EventWorker& operator=(const EventWorker&) = delete;

    // Starts the thread; does nothing while it runs.
    void start();
    bool running() const { return shared_ != nullptr; }

    // Queues a task; false (task dropped) when the worker is not running.
    bool post(std::function<void()> task);

    // Drops the queued tasks and lets no further task start, without
    // waiting; stop() then ends the thread.
    void requestStop();

    // Drops the queued tasks and ends the thread. A task that is running
    // finishes first; when it takes longer than `bound`, or when stop is
    // called from the worker thread itself, the thread is left to end on its
    // own after that task (no further task starts). True when joined.
    bool stop(std::chrono::milliseconds bound);

    // True when nothing is queued or running within `bound`.
    bool waitIdle(std::chrono::milliseconds bound) const;

    // True on the worker thread (also one that stop has let go).
    static bool onWorkerThread();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace standin
