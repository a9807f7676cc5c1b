// Output sending: every scan outcome document is posted by HTTP(S) to the
// output URL, each by a thread of its own, without blocking the caller and
// without telling the user anything; a post that fails is dropped.
//
// A posting thread owns copies of everything it uses (URL, document, TLS
// and time-out settings), so it may outlive the service: the service does
// not wait for it, and the thread never touches the service once started.
// At the program's end (DoneOutputService, or static destruction at exit)
// the posts in flight are stopped and their threads joined within a bound,
// so no thread is left inside the TLS library while the process unwinds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

struct TQueueItem {
    std::string SendDoc;   // a document name
    std::string SendData;  // the document itself
    std::string SendMime;  // its content type
};

// First in, first out. Not locked itself: the service guards it.
class TSendQueue {
public:
    void add(const std::string& sDoc, const std::string& sData, const std::string& sMime);
    // Copies the first item out and removes it; false when empty.
    bool getItem(TQueueItem& item);
    bool isEmpty() const { return fItems.empty(); }

private:
    std::vector<TQueueItem> fItems;
};

// How one post ended, for whoever watches the service (nothing is shown to
// the user).
struct TPostOutcome {
    uint64_t sequence = 0;  // 1 for the first post the service started, 2 for the next, ...
    std::string doct;       // the document name
    bool success = false;   // completed with status 200 exactly
    long httpCode = 0;      // 0 when no answer came
    std::string error;      // why it failed ("" on success)
};

// Settings a post takes with it.
struct TPostSettings {
    // A PEM file of trusted certificates used in place of the default bundle
    // file (the system's certificate folder still counts); when empty the
    // environment variable CURL_CA_BUNDLE names it, when set.
    std::string caFile;
    long connectTimeoutMs = 5000;
    // A post gives up when no byte has moved for this long (checked about
    // once a second).
    long readTimeoutMs = 5000;
    // An upper bound for the whole post.
    long totalTimeoutMs = 30000;
};

struct TOutputOptions {
    // The output URL as it stands now (the setting outputUrl); read on the
    // caller's thread when a post starts.
    std::function<std::string()> url;
    TPostSettings post;
    // Called on the posting thread when a post ends, only while the service
    // exists (its destructor waits for a call in progress, never for a post).
    std::function<void(const TPostOutcome&)> onPosted;
};

// The service as the program makes it: the output URL of the settings
// (outputUrl), read on the main thread as each post starts.
TOutputOptions ProgramOutputOptions();

namespace output_detail {
// What a posting thread shares with the service: the notification, which is
// dropped once the service is gone.
struct ServiceLink {
    std::mutex m;
    bool alive = true;
    std::function<void(const TPostOutcome&)> onPosted;
};

// How a post is stopped from outside: the flag the transfer's progress
// check reads, and the post's open sockets, which stop() shuts down so a
// transfer waiting on the network returns at once.
class PostControl {
public:
    void stop();
    bool stopping() const { return fStopping.load(); }
    // Socket hooks of the transfer (opened and closed on the posting thread).
    int openSocket(int family, int type, int protocol);
    void closeSocket(int fd);

    std::atomic<bool> done{false};  // the post has ended; its thread is about to

private:
    std::mutex fMutex;
    std::vector<int> fSockets;
    std::atomic<bool> fStopping{false};
};
}  // namespace output_detail

// The thread that posts one document; it frees itself when it ends.
class TXMLSendThread {
public:
    explicit TXMLSendThread(std::shared_ptr<output_detail::ServiceLink> refWND);

    std::string data;               // the document
    std::string doct;               // its name
    std::string mime = "text/xml";  // its content type
    std::string url;                // where it goes (a copy)
    TPostSettings settings;
    uint64_t sequence = 0;

    // Runs the thread, which owns the object from now on. False (and the
    // document dropped) when no thread could be started.
    static bool start(std::unique_ptr<TXMLSendThread> thread);
    // The post itself, on the calling thread.
    TPostOutcome Execute() const;

    // Posting threads still running in this process.
    static int running();
    // Waits until no posting thread runs, at most timeoutMs; true when none does.
    static bool waitIdle(long timeoutMs);
    // Stops every post in flight (each ends as failed, unnotified once its
    // service is gone) and joins the threads, waiting at most timeoutMs;
    // true when every thread was joined. Later posts are not affected.
    static bool stopAll(long timeoutMs);

private:
    void run();
    std::shared_ptr<output_detail::ServiceLink> fRefWND;
    std::shared_ptr<output_detail::PostControl> fControl;
};

class TXMLService {
public:
    explicit TXMLService(TOutputOptions options);
    // Does not wait for posting threads.
    ~TXMLService();
    TXMLService(const TXMLService&) = delete;
    TXMLService& operator=(const TXMLService&) = delete;

    // Queues a document and starts its post; returns at once.
    void SendDoc(const std::string& doc, const std::string& senddata, const std::string& sendmime);

private:
    TOutputOptions fOptions;
    std::shared_ptr<output_detail::ServiceLink> Wnd;
    TSendQueue SendQueue;
    std::mutex fMutex;
    std::atomic<uint64_t> fSequence{0};
};

// The program's one service: created at start (InitOutputService) and freed
// at exit (DoneOutputService, which also stops the posts in flight within a
// bound and waits for their threads); OutputService() is null outside that
// time.
void InitOutputService(TOutputOptions options);
void DoneOutputService();
TXMLService* OutputService();

}  // namespace velmora
