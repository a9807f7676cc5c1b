#include "chip_reading/session/uProgressHandler.h"

#include <utility>

namespace sorvane {

namespace {

// Per thread: only the thread running a session touches its chain and its
// receiver, so no lock is needed.
struct ProgressState {
    TProgressItem* current = nullptr;
    const void* owner = nullptr;
    TProgressReceiver receiver;
};

ProgressState& state()
{
    thread_local ProgressState s;
    return s;
}

void report(const TProgressItem& item)
{
    // A copy: the receiver may remove itself while it runs.
    const TProgressReceiver receiver = state().receiver;
    if (receiver) receiver(item.title, overallProgress(item), item.done);
}

double scale(const TProgressItem& p)
{
    return p.pNext ? p.range * scale(*p.pNext) : p.range;
}

}  // namespace

TProgressItem::TProgressItem(std::string aTitle) : title(std::move(aTitle)), pNext(state().current)
{
    state().current = this;
}

TProgressItem::~TProgressItem()
{
    if (fOpen && state().current == this) state().current = pNext;
}

void advanceProgress(TProgressItem& item, double x)
{
    item.done += item.range;
    item.range = x;
    if (item.done + item.range > 1) item.range = 1 - item.done;
    report(item);
}

void setProgressStep(TProgressItem& item, const std::string& title, double x)
{
    item.title = title;
    advanceProgress(item, x);
}

void finishProgress(TProgressItem& item, const std::string* title)
{
    if (title) item.title = *title;
    advanceProgress(item, 1 - item.range);
    state().current = (state().current == &item) ? item.pNext : nullptr;
    item.fOpen = false;
}

double overallProgress(const TProgressItem& item)
{
    if (!item.pNext) return item.done;
    return item.done * scale(*item.pNext) + overallProgress(*item.pNext);
}

TProgressItem* currentProgressItem()
{
    return state().current;
}

void resetProgress()
{
    state().current = nullptr;
}

void installProgressReceiver(const void* owner, TProgressReceiver receiver)
{
    state().owner = owner;
    state().receiver = std::move(receiver);
}

void removeProgressReceiver(const void* owner)
{
    if (state().owner != owner) return;
    state().owner = nullptr;
    state().receiver = nullptr;
}

}  // namespace sorvane
