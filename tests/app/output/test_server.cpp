/*
 * Provides the loopback servers and test certificate authority used by the output tests. Server
 * polls for connections on one thread and gives each connection its own worker, which may do a TLS
 * handshake, parses one HTTP request, calls the handler, records the request, then answers or
 * waits for release(). Workers share requests_, released_ and the condition variable under m_.
 * Silent only accepts connections and keeps them open without reading or writing. Pki makes a
 * self-signed EC CA, writes it as a PEM file for the client, and signs a fresh server certificate
 * for each TLS context.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "platform/app_folders.h"

namespace testsrv {

Server::Server(std::function<Reply(const Request&)> handler, SSL_CTX* tls)
    : handler_(std::move(handler)), tls_(tls)
{
    // The server keeps its own reference to the context, so the caller may free its reference
    // right after construction.
    if (tls_) SSL_CTX_up_ref(tls_);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;  // an ephemeral port
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("test server cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    // Port 0 was bound, so the real port is read back here for url().
    port_ = ntohs(a.sin_port);
    // The acceptor starts last, once listenFd_ and port_ are set.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

Server::~Server()
{
    // Setting stopping_ before release() wakes held workers with their predicate true; the
    // acceptor is joined before the workers so workers_ gets no new thread while it is being
    // joined.
    stopping_ = true;
    release();
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& w : workers_) w.join();
    ::close(listenFd_);
    if (tls_) SSL_CTX_free(tls_);
}

Silent::Silent()
{
    // SOCK_CLOEXEC keeps the listening socket out of child processes the tests spawn.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("silent server cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            pollfd p{listenFd_, POLLIN, 0};
            // The 20 ms poll lets the loop see stopping_ soon after the destructor sets it.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            // Accepted sockets are never read or written, so a client waits until it gives up or
            // is stopped.
            if (fd >= 0) held_.push_back(fd);
        }
    });
}

Silent::~Silent()
{
    stopping_ = true;
    // held_ is only changed by the acceptor, so it is read only after the join.
    acceptor_.join();
    for (int fd : held_) ::close(fd);
    ::close(listenFd_);
}

std::string Silent::url(const std::string& scheme) const
{
    // The URL always ends in /outcome; Silent defaults to https and Server to http.
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/outcome";
}

std::string Server::url(const std::string& scheme) const
{
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/outcome";
}

std::vector<Request> Server::requests() const
{
    std::lock_guard<std::mutex> lock(m_);
    return requests_;
}

bool Server::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

// failedHandshakes_ is an atomic and is not signalled through cv_, so this polls it every 5 ms
// until the deadline.
bool Server::waitForFailedHandshakes(int n, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (failedHandshakes_.load() < n) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Server::release()
{
    std::lock_guard<std::mutex> lock(m_);
    // released_ never goes back to false, so any request that is held later is not held either.
    released_ = true;
    cv_.notify_all();
}

void Server::acceptLoop()
{
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        // A failed accept is skipped, and the loop polls again.
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void Server::serve(int fd)
{
    // A client that hangs up early must not end the test program: writes on
    // this thread get EPIPE instead of the signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // A 10 second receive timeout makes a read from a client that stops sending return an error,
    // so the worker ends instead of waiting forever.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_);
        SSL_set_fd(ssl, fd);
        // A failed handshake is counted, and the connection closes without a request being
        // recorded.
        if (SSL_accept(ssl) <= 0) {
            ++failedHandshakes_;
            ERR_clear_error();
            SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    auto readSome = [&](char* buf, int n) -> int {
        return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::recv(fd, buf, static_cast<size_t>(n), 0));
    };
    auto writeAll = [&](const std::string& s) {
        if (ssl)
            SSL_write(ssl, s.data(), static_cast<int>(s.size()));
        else
            ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    };

    std::string in;
    char buf[4096];
    size_t headEnd = std::string::npos;
    // Reads until the blank line that ends the headers; if the client stops first, nothing is
    // recorded and nothing is answered.
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
        int n = readSome(buf, sizeof buf);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
    }
    Request r;
    if (headEnd != std::string::npos) {
        size_t lineEnd = in.find("\r\n");
        std::string first = in.substr(0, lineEnd);
        // Method and target are split at the first and last space: "POST /outcome HTTP/1.1" gives
        // "POST" and "/outcome".
        size_t s1 = first.find(' '), s2 = first.rfind(' ');
        r.method = first.substr(0, s1);
        r.target = first.substr(s1 + 1, s2 - s1 - 1);
        size_t pos = lineEnd + 2;
        while (pos < headEnd) {
            size_t e = in.find("\r\n", pos);
            std::string line = in.substr(pos, e - pos);
            pos = e + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            // Header names are lowercased, and a later header with the same name overwrites an
            // earlier one.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            r.headers[name] = value;
        }
        // Without Content-Length the body is only what arrived with the headers; with one, reading
        // goes on until that many bytes or an error.
        size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
        std::string body = in.substr(headEnd + 4);
        while (body.size() < length) {
            int n = readSome(buf, sizeof buf);
            if (n <= 0) break;
            body.append(buf, static_cast<size_t>(n));
        }
        r.body = body;
        // The handler runs before the request is recorded, so waitForRequests succeeds only after
        // the reply has been chosen.
        Reply reply = handler_(r);
        {
            std::lock_guard<std::mutex> lock(m_);
            requests_.push_back(r);
            cv_.notify_all();
        }
        if (reply.hold) {
            std::unique_lock<std::mutex> lock(m_);
            // A held connection stays silent until release() or the destructor sets stopping_.
            cv_.wait(lock, [&] { return released_ || stopping_.load(); });
        } else {
            // Always a two-byte body "ok" with Connection: close, so one connection carries one
            // request.
            writeAll("HTTP/1.1 " + std::to_string(reply.status) +
                     " Test\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        }
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
}

// ---- Pki ----

namespace {

void check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// Builds and signs one certificate valid from an hour ago to a day ahead; with no issuer it is
// self-signed, using its own name and certificate as issuer. Version value 2 means X.509 v3.
X509* makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial,
               const std::vector<std::pair<int, std::string>>& exts)
{
    X509* c = X509_new();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 86400);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : c, c, nullptr, nullptr, 0);
    for (const auto& [nid, value] : exts) {
        // Extensions are built from their config strings; a string OpenSSL cannot parse throws
        // through check().
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        check(ext != nullptr, "extension");
        X509_add_ext(c, ext, -1);
        X509_EXTENSION_free(ext);
    }
    check(X509_sign(c, issuerKey, EVP_sha256()) > 0, "sign");
    return c;
}

}  // namespace

Pki::Pki()
{
    caKey_ = EVP_EC_gen("P-256");
    check(caKey_ != nullptr, "CA key");
    caCert_ = makeCert(caKey_, "Output Test CA", nullptr, caKey_, 1,
                       {{NID_basic_constraints, "critical,CA:TRUE"},
                        {NID_key_usage, "critical,keyCertSign,cRLSign"},
                        {NID_subject_key_identifier, "hash"}});
    // The CA is written under the data folder so the client can load it through its caFile option
    // or CURL_CA_BUNDLE.
    caFile = plat::dataHome() + "/output-test-ca.pem";
    plat::ensureDirectory(plat::dataHome());
    FILE* f = std::fopen(caFile.c_str(), "w");
    check(f != nullptr, "CA file");
    PEM_write_X509(f, caCert_);
    std::fclose(f);
}

Pki::~Pki()
{
    X509_free(caCert_);
    EVP_PKEY_free(caKey_);
}

SSL_CTX* Pki::serverContext(const std::string& altName, int minVersion, int maxVersion)
{
    // The counter is shared by all calls, so each server certificate gets its own serial: 101,
    // 102, and so on.
    static long serial = 100;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "server key");
    X509* cert = makeCert(key, "output test server", caCert_, caKey_, ++serial,
                          {{NID_basic_constraints, "critical,CA:FALSE"},
                           {NID_key_usage, "critical,digitalSignature"},
                           {NID_ext_key_usage, "serverAuth"},
                           {NID_subject_alt_name, altName},
                           {NID_authority_key_identifier, "keyid"}});
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    check(ctx != nullptr, "context");
    check(SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1,
          "server identity");
    // A version of 0 leaves that bound unset.
    if (minVersion) SSL_CTX_set_min_proto_version(ctx, minVersion);
    if (maxVersion) SSL_CTX_set_max_proto_version(ctx, maxVersion);
    // After the use calls the context holds its own references to the certificate and key, so the
    // local ones are freed.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
}

}  // namespace testsrv
