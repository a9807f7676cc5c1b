#include "vpcd_card.h"

#include <PCSC/winscard.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testchip {
namespace {

const char* kRigHint = "start the chip rig with `bash scripts/chip-rig start` (scripts/test does so itself)";

// vpcd writes the length and the payload in two writes; acknowledging at once
// keeps Nagle on its side from holding the payload for a delayed ACK.
void quickAck(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

bool readExact(int fd, uint8_t* buf, std::size_t n)
{
    while (n > 0) {
        quickAck(fd);
        const ssize_t r = recv(fd, buf, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        buf += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool sendFrame(int fd, ByteView payload)
{
    Bytes frame{static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t r = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += static_cast<std::size_t>(r);
    }
    return true;
}

std::string pcscText(LONG rv)
{
    return pcsc_stringify_error(rv);
}

struct Context {
    SCARDCONTEXT handle = 0;
    LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &handle);
    ~Context()
    {
        if (rv == SCARD_S_SUCCESS) SCardReleaseContext(handle);
    }
};

}  // namespace

std::string chipRigProblem(const std::string& reader)
{
    Context ctx;
    if (ctx.rv != SCARD_S_SUCCESS)
        return "PC/SC is not available (" + pcscText(ctx.rv) + "): pcscd is not running; " + kRigHint;
    DWORD len = 0;
    LONG rv = SCardListReaders(ctx.handle, nullptr, nullptr, &len);
    std::vector<char> names(len > 0 ? len : 1);
    if (rv == SCARD_S_SUCCESS) rv = SCardListReaders(ctx.handle, nullptr, names.data(), &len);
    if (rv != SCARD_S_SUCCESS && rv != SCARD_E_NO_READERS_AVAILABLE)
        return "PC/SC lists no readers (" + pcscText(rv) + "); " + kRigHint;
    if (rv == SCARD_S_SUCCESS) {
        for (const char* p = names.data(); *p; p += std::strlen(p) + 1) {
            if (reader == p) return {};
        }
    }
    return "pcscd runs but has no reader \"" + reader + "\" (the vpcd driver, package vsmartcard-vpcd); " +
           kRigHint;
}

bool waitForCardState(const std::string& reader, bool present, std::chrono::milliseconds timeout,
                      std::string& error)
{
    Context ctx;
    if (ctx.rv != SCARD_S_SUCCESS) {
        error = "PC/SC is not available (" + pcscText(ctx.rv) + "); " + kRigHint;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const LONG rv = SCardGetStatusChange(
            ctx.handle, static_cast<DWORD>(std::max<long long>(left.count(), 0)), &state, 1);
        if (rv != SCARD_S_SUCCESS && rv != SCARD_E_TIMEOUT) {
            error = "waiting for reader \"" + reader + "\" failed (" + pcscText(rv) + "); " + kRigHint;
            return false;
        }
        const DWORD s = state.dwEventState;
        const bool isPresent = (s & SCARD_STATE_PRESENT) && !(s & SCARD_STATE_MUTE) && state.cbAtr > 0;
        const bool isEmpty = (s & SCARD_STATE_EMPTY) != 0;
        if (rv == SCARD_S_SUCCESS && (present ? isPresent : isEmpty)) return true;
        if (rv == SCARD_E_TIMEOUT || std::chrono::steady_clock::now() >= deadline) {
            error = std::string("reader \"") + reader + "\" did not become " +
                    (present ? "ready with the card" : "empty") + " in time";
            return false;
        }
        state.dwCurrentState = s & ~SCARD_STATE_CHANGED;
    }
}

namespace {

int runRigScript(const char* verb)
{
    const std::string command =
        std::string("bash '") + BRELM_CHIP_RIG_SCRIPT + "' " + verb + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

}  // namespace

bool rigServiceIsOurs()
{
    return runRigScript("status") == 0;
}

bool stopRigService(std::string& error)
{
    if (!rigServiceIsOurs()) {
        error = "pcscd was not started by scripts/chip-rig: a test does not stop it";
        return false;
    }
    if (runRigScript("stop") != 0) {
        error = "scripts/chip-rig stop failed";
        return false;
    }
    return true;
}

bool startRigService(std::string& error)
{
    if (runRigScript("start") != 0) {
        error = std::string("scripts/chip-rig start failed; ") + kRigHint;
        return false;
    }
    error = chipRigProblem(VpcdOptions{}.reader);
    return error.empty();
}

VpcdCard::VpcdCard(TestChip& chip, VpcdOptions options) : chip_(chip), options_(std::move(options)) {}

VpcdCard::~VpcdCard()
{
    remove();
}

bool VpcdCard::insert(std::string& error)
{
    if (inserted()) return true;
    const bool waits = options_.wait.count() > 0;
    if (waits) {
        if (std::string problem = chipRigProblem(options_.reader); !problem.empty()) {
            error = problem;
            return false;
        }
        // Another card in the slot would answer in our place.
        std::string busy;
        if (!waitForCardState(options_.reader, false, std::chrono::milliseconds(1000), busy)) {
            error = "reader \"" + options_.reader + "\" is busy with another card: " + busy;
            return false;
        }
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.host.c_str(), &addr.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "cannot reach vpcd at " + options_.host + ":" + std::to_string(options_.port) + " (" +
                std::strerror(errno) + "); " + kRigHint;
        close(fd);
        return false;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    apdus_ = 0;
    muted_ = false;
    leftMidCommand_ = false;
    chip_.reset();
    thread_ = std::thread([this] { serve(); });
    if (waits && !waitForCardState(options_.reader, true, options_.wait, error)) {
        remove();
        return false;
    }
    return true;
}

void VpcdCard::remove()
{
    if (!inserted()) return;
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
    fd_ = -1;
    if (options_.wait.count() > 0) {
        std::string ignored;  // a stopped rig has nothing left to wait for
        waitForCardState(options_.reader, false, options_.wait, ignored);
        // A card that left in the middle of a command (or went mute) leaves
        // pcscd powering the slot down for a while after it shows empty; a
        // card that connects to vpcd meanwhile goes unseen for many seconds
        // (pcsc-lite 1.9.9 with Debian's vpcd), which a person laying the
        // next document never meets.
        if (leftMidCommand_) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
}

void VpcdCard::serve()
{
    // The thread's top frame: nothing may escape it.
    try {
        std::vector<uint8_t> payload;
        for (;;) {
            uint8_t head[2];
            if (!readExact(fd_, head, 2)) return;
            payload.resize(std::size_t{head[0]} << 8 | head[1]);
            if (!readExact(fd_, payload.data(), payload.size())) return;
            if (payload.size() == 1) {
                switch (payload[0]) {
                    case 0x00:  // power off
                    case 0x01:  // power on
                    case 0x02:  // reset
                        chip_.reset();
                        break;
                    case 0x04:  // get ATR
                        if (!sendFrame(fd_, chip_.atr())) return;
                        break;
                    default:
                        break;
                }
                continue;
            }
            const Bytes response = chip_.process(payload);
            if (const auto fault = chip_.takeCardFault()) {
                leftMidCommand_ = true;
                if (*fault == Tamper::Kind::TakenAway) {
                    // vpcd sees the connection end: the card left the reader.
                    shutdown(fd_, SHUT_RDWR);
                    return;
                }
                // Mute: in the field, never answering; only remove() ends it.
                muted_ = true;
                while (readExact(fd_, head, sizeof head)) {
                    payload.resize(std::size_t{head[0]} << 8 | head[1]);
                    if (!readExact(fd_, payload.data(), payload.size())) break;
                }
                return;
            }
            ++apdus_;
            if (!sendFrame(fd_, response)) return;
        }
    } catch (...) {
    }
}

}  // namespace testchip
