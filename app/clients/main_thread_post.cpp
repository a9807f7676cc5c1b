#include "app/clients/main_thread_post.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

#include "platform/export_guard.h"

namespace velmora {

TMainThreadPost::TMainThreadPost() : fReceiver(std::make_unique<QObject>()) {}

TMainThreadPost::~TMainThreadPost()
{
    close();
}

void TMainThreadPost::post(std::function<void()> fn)
{
    if (!fn) return;
    std::lock_guard<std::mutex> lock(fMutex);
    if (!fReceiver) return;
    // Queued even on the owner's own thread: the caller may be inside a
    // library call that must return before the work runs.
    QMetaObject::invokeMethod(
        fReceiver.get(),
        [fn = std::move(fn)] {
            try {
                fn();
            } catch (...) {
                // Nothing may leave an event handler; the delivery is lost.
                plat::reportCaughtException("main-thread delivery");
            }
        },
        Qt::QueuedConnection);
}

void TMainThreadPost::close()
{
    std::unique_ptr<QObject> gone;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        gone = std::move(fReceiver);
    }
    // Deleting the receiver discards the calls still queued for it.
    gone.reset();
}

bool TMainThreadPost::isOpen() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fReceiver != nullptr;
}

bool TMainThreadPost::onOwnerThread() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fReceiver && fReceiver->thread() == QThread::currentThread();
}

}  // namespace velmora
