// Progress of a chip session as a chain of nested, weighted items: the
// session's top item has fixed steps, and the reading of one file opens a
// child item that fills the top item's current step. Every advance is
// reported at once to the receiver installed for that chain.
//
// A session runs on one thread from start to end, so the chain and its
// receiver belong to the thread that opens the items: two sessions alive at
// once (an old manager finishing its read while a new one starts) never see
// each other's items or reports.
#pragma once

#include <functional>
#include <string>

namespace sorvane {

// (step title, overall fraction, step fraction)
using TProgressReceiver = std::function<void(const std::string& title, double overall, double step)>;

// Opened on construction: it becomes the current item, its parent the item
// that was current. It must stay where it was made (no copy, no move) until
// it is finished or goes out of scope; leaving scope unfinished pops it
// without a report.
class TProgressItem {
public:
    explicit TProgressItem(std::string aTitle);
    ~TProgressItem();
    TProgressItem(const TProgressItem&) = delete;
    TProgressItem& operator=(const TProgressItem&) = delete;

    std::string title;
    double done = 0;
    double range = 0;
    TProgressItem* pNext = nullptr;

private:
    friend void finishProgress(TProgressItem& item, const std::string* title);
    bool fOpen = true;
};

// Closes the item's current step and opens the next one of size x (clipped
// so done + range never passes 1; negative steps are taken as they come).
void advanceProgress(TProgressItem& item, double x);
void setProgressStep(TProgressItem& item, const std::string& title, double x);
// Sets the title when one is given, advances by (1 - range) and pops the
// item: its parent becomes current when it was current, else none is.
void finishProgress(TProgressItem& item, const std::string* title = nullptr);
inline void finishProgress(TProgressItem& item, const std::string& title)
{
    finishProgress(item, &title);
}
// The share of the whole session that the item's done stands for.
double overallProgress(const TProgressItem& item);

// The calling thread's innermost open item.
TProgressItem* currentProgressItem();
// Forgets an item an earlier session on this thread left open (start of
// every session).
void resetProgress();

// The calling thread's receiver, tagged with its owner; removal by another
// owner is ignored, so an old reader service cannot remove a newer one's.
void installProgressReceiver(const void* owner, TProgressReceiver receiver);
void removeProgressReceiver(const void* owner);

}  // namespace sorvane
