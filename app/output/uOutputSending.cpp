#include "app/output/uOutputSending.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/settings/uProgSettings.h"
#include "platform/code_page.h"
#include "platform/export_guard.h"

namespace velmora {

namespace {

// Trivially destructible, so threads that outlive static destruction at exit
// can still count themselves out.
std::atomic<int> g_running{0};

// How long the end of the program waits for stopped posts: a stopped post
// ends within moments, unless its thread is busy in the TLS library (e.g.
// loading the CA bundle), which cannot be interrupted.
constexpr long kExitStopBoundMs = 10000;

void globalInit()
{
    // Once per process and never undone: posting threads may outlive every
    // object of this unit.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The posting threads not joined yet.
class Posters {
public:
    struct Entry {
        std::thread thread;
        std::shared_ptr<output_detail::PostControl> control;
    };

    ~Posters() { stopAll(kExitStopBoundMs); }

    void add(Entry entry)
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // Threads whose post has ended are joined as new ones come, so a
        // long run does not gather them.
        std::erase_if(fEntries, [](Entry& e) {
            if (!e.control->done.load()) return false;
            e.thread.join();
            return true;
        });
        fEntries.push_back(std::move(entry));
    }

    bool stopAll(long timeoutMs)
    {
        std::vector<Entry> entries;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            entries.swap(fEntries);
        }
        for (Entry& e : entries) e.control->stop();
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0L));
        bool all = true;
        for (Entry& e : entries) {
            while (!e.control->done.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (e.control->done.load()) {
                e.thread.join();
            } else {
                // Past the bound: it keeps its own copies and ends by itself.
                e.thread.detach();
                all = false;
            }
        }
        return all;
    }

private:
    std::mutex fMutex;
    std::vector<Entry> fEntries;
};

Posters& posters()
{
    // Made after the HTTP client's (and so the TLS library's) set-up, so it
    // is destroyed before their clean-up at exit: the threads are stopped
    // and joined before the TLS library is torn down under them.
    globalInit();
    static Posters p;
    return p;
}

size_t discardBody(char*, size_t size, size_t nmemb, void*)
{
    return size * nmemb;
}

// The read time-out: a post gives up when no byte has moved for that long,
// or at once when it is stopped.
struct Stall {
    long limitMs;
    const output_detail::PostControl* control;
    curl_off_t seen = -1;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    bool expired = false;
};

int watchStall(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* s = static_cast<Stall*>(p);
    if (s->control->stopping()) return 1;  // abort the transfer
    curl_off_t moved = dltotal + dlnow + ultotal + ulnow;
    auto now = std::chrono::steady_clock::now();
    if (moved != s->seen) {
        s->seen = moved;
        s->since = now;
        return 0;
    }
    if (now - s->since >= std::chrono::milliseconds(s->limitMs)) {
        s->expired = true;
        return 1;  // abort the transfer
    }
    return 0;
}

curl_socket_t openPostSocket(void* control, curlsocktype, curl_sockaddr* address)
{
    return static_cast<output_detail::PostControl*>(control)->openSocket(address->family, address->socktype,
                                                                         address->protocol);
}

int closePostSocket(void* control, curl_socket_t fd)
{
    static_cast<output_detail::PostControl*>(control)->closeSocket(fd);
    return 0;
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::unique_ptr<TXMLService> g_service;

}  // namespace

// ---- TSendQueue ----

void TSendQueue::add(const std::string& sDoc, const std::string& sData, const std::string& sMime)
{
    fItems.push_back(TQueueItem{sDoc, sData, sMime});
}

bool TSendQueue::getItem(TQueueItem& item)
{
    if (fItems.empty()) return false;
    item = std::move(fItems.front());
    fItems.erase(fItems.begin());
    return true;
}

// ---- PostControl ----

namespace output_detail {

void PostControl::stop()
{
    std::lock_guard<std::mutex> lock(fMutex);
    fStopping = true;
    // Under the lock, so a socket is never shut after its number was reused.
    for (int fd : fSockets) ::shutdown(fd, SHUT_RDWR);
}

int PostControl::openSocket(int family, int type, int protocol)
{
    std::lock_guard<std::mutex> lock(fMutex);
    if (fStopping) return CURL_SOCKET_BAD;
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0) fSockets.push_back(fd);
    return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

void PostControl::closeSocket(int fd)
{
    std::lock_guard<std::mutex> lock(fMutex);
    std::erase(fSockets, fd);
    ::close(fd);
}

}  // namespace output_detail

// ---- TXMLSendThread ----

TXMLSendThread::TXMLSendThread(std::shared_ptr<output_detail::ServiceLink> refWND)
    : fRefWND(std::move(refWND)), fControl(std::make_shared<output_detail::PostControl>())
{
}

int TXMLSendThread::running()
{
    return g_running.load();
}

bool TXMLSendThread::waitIdle(long timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_running.load() > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool TXMLSendThread::stopAll(long timeoutMs)
{
    return posters().stopAll(timeoutMs);
}

bool TXMLSendThread::start(std::unique_ptr<TXMLSendThread> thread)
{
    if (!thread) return false;
    Posters& all = posters();
    std::shared_ptr<output_detail::PostControl> control = thread->fControl;
    ++g_running;
    try {
        std::thread t([self = std::move(thread), control]() mutable {
            {
                auto owned = std::move(self);
                owned->run();
            }  // freed before it counts itself out
            --g_running;
            control->done = true;
        });
        try {
            all.add({std::move(t), control});
        } catch (...) {
            // Not kept for joining: it still ends by itself.
            plat::reportCaughtException("output thread bookkeeping");
            if (t.joinable()) t.detach();
        }
        return true;
    } catch (...) {
        plat::reportCaughtException("output thread start");
        --g_running;
        return false;
    }
}

void TXMLSendThread::run()
{
    // A server that hangs up must never end the program with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    try {
        TPostOutcome out = Execute();
        if (!fRefWND) return;
        std::lock_guard<std::mutex> lock(fRefWND->m);
        if (fRefWND->alive && fRefWND->onPosted) fRefWND->onPosted(out);
    } catch (...) {
        // A thread's top frame: a failure here only loses the notification.
        plat::reportCaughtException("output thread");
    }
}

TPostOutcome TXMLSendThread::Execute() const
{
    TPostOutcome out;
    out.sequence = sequence;
    out.doct = doct;
    if (url.empty()) {
        out.error = "no output URL";
        return out;
    }
    globalInit();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        out.error = "the HTTP client could not be created";
        return out;
    }
    CURL* c = curl.get();
    // The body is the document in the system code page (UTF-8).
    const std::string body = plat::repairUtf8(data);
    std::unique_ptr<curl_slist, SlistFree> headers;
    curl_slist* h = curl_slist_append(nullptr, ("Content-Type: " + mime).c_str());
    if (h) {
        // One request, one answer: no "100 continue" round.
        curl_slist* h2 = curl_slist_append(h, "Expect:");
        if (h2) h = h2;
    }
    headers.reset(h);
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // straight to the server, as the URL says
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openPostSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, fControl.get());
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, closePostSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, fControl.get());
    Stall stall{settings.readTimeoutMs, fControl.get()};
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watchStall);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stall);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // HTTPS: the server must prove who it is, over TLS 1.2 or newer.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!settings.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());

    CURLcode rc = fControl->stopping() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.httpCode);
    if (rc != CURLE_OK && fControl->stopping()) {
        out.error = "stopped: the program is ending";
    } else if (stall.expired) {
        out.error = "no answer within " + std::to_string(settings.readTimeoutMs) + " ms";
    } else if (rc != CURLE_OK) {
        out.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    } else if (out.httpCode != 200) {
        out.error = "the server answered " + std::to_string(out.httpCode);
    } else {
        out.success = true;
    }
    return out;
}

// ---- TXMLService ----

TXMLService::TXMLService(TOutputOptions options)
    : fOptions(std::move(options)), Wnd(std::make_shared<output_detail::ServiceLink>())
{
    globalInit();
    Wnd->onPosted = fOptions.onPosted;
}

TXMLService::~TXMLService()
{
    // Threads still posting keep their own copies; they only lose the
    // notification. A notification in progress ends before this returns.
    std::lock_guard<std::mutex> lock(Wnd->m);
    Wnd->alive = false;
    Wnd->onPosted = nullptr;
}

void TXMLService::SendDoc(const std::string& doc, const std::string& senddata, const std::string& sendmime)
{
    try {
        bool wasEmpty = false;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            wasEmpty = SendQueue.isEmpty();
            SendQueue.add(doc, senddata, sendmime);
        }
        // The call that found the queue empty drains it.
        if (!wasEmpty) return;
        for (;;) {
            TQueueItem item;
            bool got = false, emptyAfter = true;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                got = SendQueue.getItem(item);
                emptyAfter = SendQueue.isEmpty();
            }
            if (got) {
                auto t = std::make_unique<TXMLSendThread>(Wnd);
                t->data = std::move(item.SendData);
                t->doct = std::move(item.SendDoc);
                t->mime = std::move(item.SendMime);
                // The thread gets its own copy of the URL, taken now, so a
                // change of the setting cannot reach a post in progress.
                try {
                    t->url = fOptions.url ? fOptions.url() : std::string();
                } catch (...) {
                    plat::reportCaughtException("output URL setting");
                    t->url.clear();
                }
                t->settings = fOptions.post;
                if (t->settings.caFile.empty()) {
                    if (const char* env = std::getenv("CURL_CA_BUNDLE"); env && *env)
                        t->settings.caFile = env;
                }
                t->sequence = ++fSequence;
                TXMLSendThread::start(std::move(t));  // a thread that cannot start drops its document
            }
            if (!got || emptyAfter) break;
        }
    } catch (...) {
        // Sending never disturbs the caller; the document is dropped.
        plat::reportCaughtException("output sending");
    }
}

// ---- the program's one service ----

TOutputOptions ProgramOutputOptions()
{
    TOutputOptions o;
    o.url = [] { return ProgSettings().outputUrl; };
    return o;
}

void InitOutputService(TOutputOptions options)
{
    g_service = std::make_unique<TXMLService>(std::move(options));
}

void DoneOutputService()
{
    // The service first, so nothing new starts and no post notifies anyone;
    // then the posts in flight, so none is inside the TLS library at exit.
    g_service.reset();
    TXMLSendThread::stopAll(kExitStopBoundMs);
}

TXMLService* OutputService()
{
    return g_service.get();
}

}  // namespace velmora
