#include "app/clients/main_thread_post.h"

#include <QMetaObject>
#include <QThread>
#include <utility>

namespace velmora {

TMainThreadPost::TMainThreadPost() : receiver_(std::make_unique<QObject>()) {}

TMainThreadPost::~TMainThreadPost()
{
    close();
}

void TMainThreadPost::post(std::function<void()> fn)
{
    if (!fn) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!receiver_) return;
    // Queued even on the owner's own thread: the caller may be inside a
    // library call that must return before the work runs.
    QMetaObject::invokeMethod(
        receiver_.get(),
        [fn = std::move(fn)] {
            try {
                fn();
            } catch (...) {
                // Nothing may leave an event handler; the delivery is lost.
            }
        },
        Qt::QueuedConnection);
}

void TMainThreadPost::close()
{
    std::unique_ptr<QObject> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone = std::move(receiver_);
    }
    // Deleting the receiver discards the calls still queued for it.
    gone.reset();
}

bool TMainThreadPost::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_ != nullptr;
}

bool TMainThreadPost::onOwnerThread() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_ && receiver_->thread() == QThread::currentThread();
}

}  // namespace velmora
