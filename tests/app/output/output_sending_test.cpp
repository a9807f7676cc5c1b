/*
 * Checks the output service that posts documents from background threads. options() builds a
 * TXMLService whose url callback gives a fixed target and whose onPosted hook feeds an Outcomes
 * collector that the tests wait on. Documents go in through SendDoc, and each finished post
 * reports a TPostOutcome with its sequence, HTTP code and error. A local testsrv::Server records
 * every request and chooses each reply or holds it open, and a Silent listener and a test Pki
 * cover TLS and the end of the program. TearDown requires all posting threads to be idle, so no
 * post runs on into the next test.
 */
#include "app/output/uOutputSending.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/settings/uProgSettings.h"
#include "platform/app_folders.h"
#include "test_server.h"

using namespace velmora;
using testsrv::Reply;
using testsrv::Request;
using testsrv::Server;

namespace {

// Collects the outcomes a service reports.
class Outcomes {
public:
    // The closure captures this, so the Outcomes must outlive every post that can still report to
    // it.
    std::function<void(const TPostOutcome&)> hook()
    {
        return [this](const TPostOutcome& o) {
            std::lock_guard<std::mutex> lock(m_);
            list_.push_back(o);
            // Wakes any waitFor so it checks the count again after each new outcome.
            cv_.notify_all();
        };
    }
    // Returns true once at least n outcomes have arrived, and false after timeoutMs (two minutes
    // by default); the tests wrap it in ASSERT_TRUE so a time-out fails them.
    bool waitFor(size_t n, int timeoutMs = 120000)
    {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return list_.size() >= n; });
    }
    // Hands out a copy taken under the lock, so the caller can read it while posts still append.
    std::vector<TPostOutcome> list()
    {
        std::lock_guard<std::mutex> lock(m_);
        return list_;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(m_);
        return list_.size();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<TPostOutcome> list_;
};

// The url callback hands back the same captured string on every call, and outcomes go to the given
// collector.
TOutputOptions options(const std::string& url, Outcomes& out)
{
    TOutputOptions o;
    o.url = [url] { return url; };
    o.onPosted = out.hook();
    // Bounds for a post that goes wrong, never a measure of speed: loading
    // the system's CA bundle under the sanitizers on a loaded machine may
    // take many seconds, and a refused certificate must not become a
    // time-out.
    o.post.connectTimeoutMs = 120000;
    o.post.readTimeoutMs = 120000;
    o.post.totalTimeoutMs = 300000;
    return o;
}

// A default Reply has status 200 and hold false, so this answers 200 at once.
Reply answer200(const Request&)
{
    return {};
}

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    // Binding to port 0 lets the kernel pick a free port, getsockname reads it back, and the
    // socket is closed without listening, so a connect to that port is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class OutputSending : public ::testing::Test {
protected:
    // With no CURL_CA_BUNDLE inherited, only the system trust store or the caFile option decides
    // which certificates are trusted.
    void SetUp() override { unsetenv("CURL_CA_BUNDLE"); }
    // No posting thread may outlive a test.
    void TearDown() override { EXPECT_TRUE(TXMLSendThread::waitIdle(120000)); }
};

}  // namespace

// getItem on an empty queue returns false and leaves the item as it was; items come out in the
// order added, and an empty mime type comes back empty.
TEST(SendQueue, FirstInFirstOut)
{
    TSendQueue q;
    EXPECT_TRUE(q.isEmpty());
    TQueueItem item{"keep", "keep", "keep"};
    EXPECT_FALSE(q.getItem(item));
    EXPECT_EQ(item.SendDoc, "keep");
    q.add("a", "1", "application/json");
    q.add("b", "2", "text/xml");
    q.add("c", "3", "");
    EXPECT_FALSE(q.isEmpty());
    std::string order;
    while (q.getItem(item)) order += item.SendDoc + item.SendData + item.SendMime + ";";
    EXPECT_EQ(order, "a1application/json;b2text/xml;c3;");
    EXPECT_TRUE(q.isEmpty());
}

// Four documents, one of them empty and one with invalid UTF-8; bodies are compared as a multiset
// because posts may finish in any order.
TEST_F(OutputSending, EachDocumentIsPostedAsSentInOrderOfArrival)
{
    Server server(answer200);
    Outcomes out;
    TXMLService service(options(server.url(), out));
    const std::vector<std::string> docs = {
        "{\n  \"age\": 34,\n  \"scantime\": \"2024-05-01 10:00:00\",\n  \"gender\": \"Man\",\n"
        "  \"doctype\": \"Paspoort\",\n  \"state\": \"ageok\"\n}",
        "{\"gender\": \"M\xc3\xa4nnlich\"}",  // UTF-8 passes unchanged
        "{\"bad\": \"\xff\"}",                // invalid UTF-8 is replaced, never sent raw
        "",
    };
    for (const auto& d : docs) service.SendDoc("", d, "application/json");
    ASSERT_TRUE(out.waitFor(docs.size()));

    auto got = server.requests();
    ASSERT_EQ(got.size(), docs.size());
    std::multiset<std::string> bodies;
    for (Request& r : got) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/outcome");
        EXPECT_EQ(r.headers["content-type"], "application/json");
        // The request must carry no Expect header.
        EXPECT_EQ(r.headers.count("expect"), 0u);
        bodies.insert(r.body);
    }
    // The invalid byte is expected to arrive as the UTF-8 replacement character, so the third body
    // differs from what was sent.
    std::multiset<std::string> expected = {docs[0], docs[1], "{\"bad\": \"\xef\xbf\xbd\"}", ""};
    EXPECT_EQ(bodies, expected);

    // Posts start in the order the documents came (they may end in any order).
    auto list = out.list();
    // After sorting, sequences must run 1, 2, 3, 4: numbering starts at 1 and follows the SendDoc
    // calls.
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.sequence < b.sequence; });
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].sequence, i + 1);
        EXPECT_TRUE(list[i].success) << list[i].error;
        EXPECT_EQ(list[i].httpCode, 200);
    }
}

TEST_F(OutputSending, OnlyStatus200IsSuccess)
{
    // The body is the status to answer with, and the same text is sent as doct, so each outcome
    // can be matched back to its case.
    Server server([](const Request& r) { return Reply{std::stoi(r.body)}; });
    Outcomes out;
    TXMLService service(options(server.url(), out));
    const std::map<int, bool> cases = {{200, true},  {201, false}, {204, false}, {302, false},
                                       {400, false}, {404, false}, {500, false}, {503, false}};
    for (const auto& [status, ok] : cases)
        service.SendDoc(std::to_string(status), std::to_string(status), "application/json");
    ASSERT_TRUE(out.waitFor(cases.size()));
    for (const TPostOutcome& o : out.list()) {
        int status = std::stoi(o.doct);
        SCOPED_TRACE(status);
        EXPECT_EQ(o.success, cases.at(status)) << o.error;
        EXPECT_EQ(o.httpCode, status);
        // The error text is empty exactly when the post counts as a success.
        EXPECT_EQ(o.error.empty(), cases.at(status));
    }
    EXPECT_EQ(server.requests().size(), cases.size());
}

TEST_F(OutputSending, SlowServerBlocksNeitherTheCallerNorLaterDocuments)
{
    Server server([](const Request& r) { return Reply{200, r.body == "slow"}; });
    Outcomes out;
    TOutputOptions o = options(server.url(), out);
    // The short read time-out makes the held post give up after two seconds instead of two
    // minutes.
    o.post.readTimeoutMs = 2000;
    TXMLService service(o);
    service.SendDoc("first", "slow", "application/json");
    // Waiting for the first request makes sure "second" is sent while "first" is held on the
    // server.
    ASSERT_TRUE(server.waitForRequests(1));
    // The first post hangs on the server; the caller is back and the next
    // document goes through on its own.
    service.SendDoc("second", "fast", "application/json");
    ASSERT_TRUE(out.waitFor(1));
    // The fast post reports first, so it sits at index 0 of the outcome list.
    EXPECT_EQ(out.list()[0].doct, "second");
    EXPECT_TRUE(out.list()[0].success);

    // The hanging post gives up and its document is dropped.
    ASSERT_TRUE(out.waitFor(2));
    TPostOutcome slow = out.list()[1];
    EXPECT_EQ(slow.doct, "first");
    EXPECT_FALSE(slow.success);
    EXPECT_EQ(slow.httpCode, 0);
    EXPECT_FALSE(slow.error.empty());
    EXPECT_NE(slow.error.find("no answer within 2000 ms"), std::string::npos) << slow.error;
    // Lets the held worker close its connection; the server's destructor would also do this.
    server.release();
}

TEST_F(OutputSending, UnusableTargetsAreDroppedWithoutContactingAnything)
{
    Server server(answer200);
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string url, reason;
    } cases[] = {
        {"", "no output URL"},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", "Couldn't connect"},  // server down
        // only http and https are spoken
        {"ftp://127.0.0.1:" + port + "/", "not supported or disabled"},
        {"file:///etc/hostname", "not supported or disabled"},
        {"dict://127.0.0.1:" + port + "/", "not supported or disabled"},
        {"http://[::1", "URL"},
    };
    // Each case has its own service and collector; the error only has to contain the given reason
    // text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Outcomes out;
        TXMLService service(options(c.url, out));
        service.SendDoc("", "{}", "application/json");
        ASSERT_TRUE(out.waitFor(1));
        EXPECT_FALSE(out.list()[0].success);
        EXPECT_NE(out.list()[0].error.find(c.reason), std::string::npos) << out.list()[0].error;
    }
    // No case may reach the live server, the ftp and dict ones on its own port included.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OutputSending, UrlIsCopiedOnTheCallersThreadWhenThePostStarts)
{
    Server first(answer200), second(answer200);
    std::string current = first.url();
    std::thread::id readOn;
    Outcomes out;
    TOutputOptions o = options("", out);
    // Records the thread that reads the URL; current is changed between the two SendDoc calls, so
    // each post must read it when it starts.
    o.url = [&] {
        readOn = std::this_thread::get_id();
        return current;
    };
    TXMLService service(o);
    service.SendDoc("", "one", "application/json");
    current = second.url();  // the settings dialog changes the URL at once
    service.SendDoc("", "two", "application/json");
    ASSERT_TRUE(out.waitFor(2));
    // The URL was read on the test thread, not on a posting thread.
    EXPECT_EQ(readOn, std::this_thread::get_id());
    ASSERT_EQ(first.requests().size(), 1u);
    EXPECT_EQ(first.requests()[0].body, "one");
    ASSERT_EQ(second.requests().size(), 1u);
    EXPECT_EQ(second.requests()[0].body, "two");
}

TEST_F(OutputSending, SendDocFromSeveralThreadsStartsEveryDocumentOnce)
{
    // No URL: each post ends at once, so many documents pass through the
    // queue while other callers add theirs.
    Outcomes out;
    TXMLService service(options("", out));
    // 8 threads with 150 documents each make 1200 documents; names t*1000+i are unique because i
    // stays below 1000.
    constexpr int kThreads = 8, kDocs = 150;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < kDocs; ++i)
                service.SendDoc(std::to_string(t * 1000 + i), "{}", "application/json");
        });
    for (auto& c : callers) c.join();
    ASSERT_TRUE(out.waitFor(kThreads * kDocs));
    EXPECT_TRUE(TXMLSendThread::waitIdle(120000));
    std::set<std::string> names;
    std::set<uint64_t> sequences;
    for (const auto& o : out.list()) {
        names.insert(o.doct);
        sequences.insert(o.sequence);
    }
    EXPECT_EQ(out.size(), size_t{kThreads * kDocs});
    EXPECT_EQ(names.size(), size_t{kThreads * kDocs});
    EXPECT_EQ(sequences.size(), size_t{kThreads * kDocs});
    // 1200 distinct sequences with 1200 as the largest means the numbers 1 to 1200 are each used
    // once.
    EXPECT_EQ(*sequences.rbegin(), uint64_t{kThreads * kDocs});
}

TEST_F(OutputSending, ServiceFreedWhilePostsRunIsSafe)
{
    // Every request is held, so both posts are still waiting when the service is destroyed.
    Server server([](const Request&) { return Reply{200, true}; });
    Outcomes out;
    {
        TXMLService service(options(server.url(), out));
        service.SendDoc("", "a", "application/json");
        service.SendDoc("", "b", "application/json");
        ASSERT_TRUE(server.waitForRequests(2));
    }  // freed without waiting for the posts
    // Posting threads keep running after the service is destroyed; running() counts them.
    EXPECT_GT(TXMLSendThread::running(), 0);
    server.release();
    EXPECT_TRUE(TXMLSendThread::waitIdle(120000));
    // The posts ended after the service was gone: nobody is told.
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(OutputSending, ProgramServiceLivesFromInitToDone)
{
    // No program-wide service exists before InitOutputService or after DoneOutputService.
    EXPECT_EQ(OutputService(), nullptr);
    Server server(answer200);
    Outcomes out;
    InitOutputService(options(server.url(), out));
    ASSERT_NE(OutputService(), nullptr);
    OutputService()->SendDoc("", "x", "application/json");
    ASSERT_TRUE(out.waitFor(1));
    DoneOutputService();
    EXPECT_EQ(OutputService(), nullptr);
}

TEST_F(OutputSending, SendThreadDefaultsToXml)
{
    Server server(answer200);
    // The thread is driven directly: Execute runs the post on the calling thread and returns its
    // outcome, and with no mime set the content type is text/xml.
    TXMLSendThread t(nullptr);
    t.data = "<x/>";
    t.url = server.url();
    TPostOutcome o = t.Execute();
    EXPECT_TRUE(o.success) << o.error;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers["content-type"], "text/xml");
}

// ---- HTTPS ----

class OutputSendingTls : public OutputSending {
protected:
    // One CA per suite: its key and PEM file are made once and shared by every TLS test.
    static void SetUpTestSuite() { pki = std::make_unique<testsrv::Pki>(); }
    static void TearDownTestSuite() { pki.reset(); }
    static std::unique_ptr<testsrv::Pki> pki;

    // Posts one document and gives the outcome.
    TPostOutcome post(const std::string& url, const std::string& caFile)
    {
        Outcomes out;
        TOutputOptions o = options(url, out);
        o.post.caFile = caFile;
        TXMLService service(o);
        service.SendDoc("", "{\"state\": \"ageok\"}", "application/json");
        // EXPECT rather than ASSERT because the helper returns a value; on a time-out a default
        // outcome is returned.
        EXPECT_TRUE(out.waitFor(1));
        auto list = out.list();
        return list.empty() ? TPostOutcome{} : list[0];
    }
};
std::unique_ptr<testsrv::Pki> OutputSendingTls::pki;

TEST_F(OutputSendingTls, UntrustedCertificateIsRefusedTrustedOneAccepted)
{
    SSL_CTX* ctx = pki->serverContext("IP:127.0.0.1");
    Server server(answer200, ctx);
    // The server took its own reference to the context, so the test's reference is dropped here.
    SSL_CTX_free(ctx);

    // Not in the system's trust store: refused before anything is sent.
    TPostOutcome refused = post(server.url("https"), "");
    EXPECT_FALSE(refused.success);
    EXPECT_NE(refused.error.find("certificate"), std::string::npos) << refused.error;
    EXPECT_TRUE(server.requests().empty());
    // The client can give up before the server has counted its failed handshake, so this waits
    // instead of reading the counter.
    EXPECT_TRUE(server.waitForFailedHandshakes(1));

    // Trusted through the setting, or through CURL_CA_BUNDLE; the scheme is
    // recognised whatever its case.
    TPostOutcome viaSetting = post(server.url("https"), pki->caFile);
    EXPECT_TRUE(viaSetting.success) << viaSetting.error;
    TPostOutcome capitals = post(server.url("HTTPS"), pki->caFile);
    EXPECT_TRUE(capitals.success) << capitals.error;
    setenv("CURL_CA_BUNDLE", pki->caFile.c_str(), 1);
    TPostOutcome viaEnv = post(server.url("https"), "");
    // Unset before the checks so a failed expectation cannot leave the variable set for later
    // tests.
    unsetenv("CURL_CA_BUNDLE");
    EXPECT_TRUE(viaEnv.success) << viaEnv.error;
    // Only the three trusted posts reach the server; the refused one never got past the handshake.
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[0].body, "{\"state\": \"ageok\"}");
    EXPECT_EQ(server.requests()[0].headers["content-type"], "application/json");
}

TEST_F(OutputSendingTls, CertificateForAnotherHostIsRefused)
{
    SSL_CTX* ctx = pki->serverContext("DNS:elsewhere.test");
    Server server(answer200, ctx);
    SSL_CTX_free(ctx);
    TPostOutcome o = post(server.url("https"), pki->caFile);
    EXPECT_FALSE(o.success);
    EXPECT_FALSE(o.error.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OutputSendingTls, Tls12AndNewerAreAccepted)
{
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        SCOPED_TRACE(version);
        // Minimum and maximum are the same, so the server speaks exactly one TLS version per
        // round.
        SSL_CTX* ctx = pki->serverContext("IP:127.0.0.1", version, version);
        Server server(answer200, ctx);
        SSL_CTX_free(ctx);
        TPostOutcome o = post(server.url("https"), pki->caFile);
        EXPECT_TRUE(o.success) << o.error;
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST_F(OutputSending, ProgramServicePostsToTheUrlOfTheSettings)
{
    Server first(answer200), second(answer200);
    // ProgramOutputOptions must read outputUrl from the settings each time a post starts, so
    // changing it between the calls sends "two" to the second server.
    ProgSettings().outputUrl = first.url();
    InitOutputService(ProgramOutputOptions());
    OutputService()->SendDoc("", "one", "application/json");
    ProgSettings().outputUrl = second.url();
    OutputService()->SendDoc("", "two", "application/json");
    ASSERT_TRUE(first.waitForRequests(1));
    ASSERT_TRUE(second.waitForRequests(1));
    DoneOutputService();
    EXPECT_TRUE(TXMLSendThread::waitIdle(120000));
    EXPECT_EQ(first.requests()[0].body, "one");
    EXPECT_EQ(second.requests()[0].body, "two");
    // Cleared so later tests do not inherit a URL pointing at a server that no longer exists.
    ProgSettings().outputUrl.clear();
}

// ---- the end of the program ----

TEST_F(OutputSending, DoneStopsPostsInFlightAndWaitsForThem)
{
    // Silent accepts connections and never answers, so each post hangs in its TLS handshake.
    testsrv::Silent silent;
    Outcomes out;
    InitOutputService(options(silent.url(), out));
    for (int i = 0; i < 3; ++i) OutputService()->SendDoc("", "{}", "application/json");
    EXPECT_GT(TXMLSendThread::running(), 0);
    // The posts would wait minutes for the silent server; Done ends them.
    DoneOutputService();
    // Zero running threads right after DoneOutputService shows that it stopped the posts and
    // waited for them to end.
    EXPECT_EQ(TXMLSendThread::running(), 0);
    EXPECT_EQ(out.size(), 0u) << "the service is gone: nobody is told";

    // A stopped post ends as failed, and posts started later are not stopped.
    Server server(answer200);
    // The same collector is used again; only the post started after the new Init may report, and
    // it must succeed.
    InitOutputService(options(server.url(), out));
    OutputService()->SendDoc("later", "{}", "application/json");
    ASSERT_TRUE(out.waitFor(1));
    EXPECT_TRUE(out.list()[0].success) << out.list()[0].error;
    DoneOutputService();
}

TEST(OutputSendingExit, ProgramEndingWhilePostsAreInFlightNeverCrashes)
{
    // Three HTTPS posts in flight (loading the CA bundle, or waiting for a
    // server that never answers) when the program ends, many times over.
    testsrv::Silent silent;
    // The child program is expected next to this test executable; it starts three posts and ends
    // at once.
    const std::string child = plat::executableDir() + "/app_post_at_exit_child";
    const std::string url = silent.url();
    for (int run = 0; run < 25; ++run) {
        SCOPED_TRACE(run);
        char* argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>(url.c_str()), nullptr};
        pid_t pid = 0;
        // The child inherits this environment, so it runs under the same settings as the test.
        ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A run that ends by a signal fails, and the message gives the signal number.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
}
