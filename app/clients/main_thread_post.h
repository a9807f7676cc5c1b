// Hands work from a library's thread to the program's main thread without
// waiting for it. The outside libraries call back on threads of their own
// and join those threads in their Done functions, which the main thread
// calls; a callback that waited for the main thread could therefore wait
// forever. So a callback copies what it was given, posts a function here
// and returns at once.
//
// The functions run on the thread that made this object (the main thread),
// in the order posted, from its event loop. Posts made after close() (or
// after destruction) are dropped, and so are posts still queued then.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

class TMainThreadPost {
public:
    TMainThreadPost();
    ~TMainThreadPost();
    TMainThreadPost(const TMainThreadPost&) = delete;
    TMainThreadPost& operator=(const TMainThreadPost&) = delete;

    // Any thread. The function runs later on the owner's thread; an
    // exception it throws is caught there and dropped.
    void post(std::function<void()> fn);
    // Owner's thread. Drops everything queued and everything posted later.
    void close();
    bool isOpen() const;
    // True on the thread the functions run on.
    bool onOwnerThread() const;

private:
    mutable std::mutex fMutex;
    std::unique_ptr<QObject> fReceiver;  // lives on the owner's thread
};

}  // namespace velmora
