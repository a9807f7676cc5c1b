// A small HTTP(S) server on 127.0.0.1 for the output tests: it records every
// request and answers as the test tells it, or holds the connection open
// without an answer until released.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsrv {

struct Request {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // names in lower case
};

struct Reply {
    int status = 200;
    bool hold = false;  // keep the connection open, answer nothing, until release()
};

class Server {
public:
    // With a TLS context the server speaks HTTPS (it takes a reference).
    explicit Server(std::function<Reply(const Request&)> handler, SSL_CTX* tls = nullptr);
    ~Server();

    int port() const { return port_; }
    std::string url(const std::string& scheme = "http") const;

    std::vector<Request> requests() const;
    // Waits until at least n requests arrived; false on time-out.
    bool waitForRequests(size_t n, int timeoutMs = 10000) const;
    int failedHandshakes() const { return failedHandshakes_.load(); }
    // The client may give up before the server's side of the handshake has
    // failed: waits (bounded) until n handshakes have failed.
    bool waitForFailedHandshakes(int n, int timeoutMs = 10000) const;
    // Lets every held connection close.
    void release();

private:
    void acceptLoop();
    void serve(int fd);

    std::function<Reply(const Request&)> handler_;
    SSL_CTX* tls_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> failedHandshakes_{0};
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool released_ = false;
    std::vector<Request> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 that takes connections and never sends a byte: a TLS
// client waits there in its handshake until it gives up or is stopped.
class Silent {
public:
    Silent();
    ~Silent();
    std::string url(const std::string& scheme = "https") const;

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<int> held_;
    std::thread acceptor_;
};

// A test certificate authority and server certificates it signs (EC P-256).
struct Pki {
    Pki();
    ~Pki();
    // A server context whose certificate names the given subjectAltName
    // (e.g. "IP:127.0.0.1"), signed by this CA; TLS versions limited as given
    // (0 = no limit).
    SSL_CTX* serverContext(const std::string& altName, int minVersion = 0, int maxVersion = 0);
    // The CA certificate as a PEM file.
    std::string caFile;

private:
    EVP_PKEY* caKey_ = nullptr;
    X509* caCert_ = nullptr;
};

}  // namespace testsrv
