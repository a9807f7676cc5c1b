#include "chip_reading/reader/pcsc_connector.h"

#include <PCSC/pcsclite.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace sorvane {

namespace {

using TClock = std::chrono::steady_clock;

// pcsc-lite's client keeps the reader states in one process-wide table that
// it refills while a context is made, readers are listed or a card is
// connected; two threads doing so at once (two libraries' services, or an
// old service still listing beside a new one) would fill it together. Taken
// within a bound: a connection whose reader hangs while it holds the lock
// must not hold every other listing with it.
std::mutex& pcscClientLock()
{
    static std::mutex m;
    return m;
}

constexpr auto kClientLockWait = std::chrono::milliseconds(TPCSCConnector::kQuickCallMs);

// The client lock, or none once kClientLockWait has passed. Tried every few
// milliseconds rather than through a timed mutex, whose timed wait the
// thread sanitizer does not follow.
std::unique_lock<std::mutex> clientLock()
{
    std::unique_lock<std::mutex> lock(pcscClientLock(), std::try_to_lock);
    const auto deadline = TClock::now() + kClientLockWait;
    while (!lock.owns_lock() && TClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.try_lock();
    }
    return lock;
}

struct TPcscName {
    LONG value;
    const char* name;
};

#define BRELM_PCSC_NAME(v)       \
    TPcscName                    \
    {                            \
        static_cast<LONG>(v), #v \
    }
constexpr TPcscName kPcscNames[] = {
    BRELM_PCSC_NAME(SCARD_S_SUCCESS),
    BRELM_PCSC_NAME(SCARD_E_CANCELLED),
    BRELM_PCSC_NAME(SCARD_E_INVALID_HANDLE),
    BRELM_PCSC_NAME(SCARD_E_INVALID_PARAMETER),
    BRELM_PCSC_NAME(SCARD_E_NO_MEMORY),
    BRELM_PCSC_NAME(SCARD_E_INSUFFICIENT_BUFFER),
    BRELM_PCSC_NAME(SCARD_E_UNKNOWN_READER),
    BRELM_PCSC_NAME(SCARD_E_TIMEOUT),
    BRELM_PCSC_NAME(SCARD_E_SHARING_VIOLATION),
    BRELM_PCSC_NAME(SCARD_E_NO_SMARTCARD),
    BRELM_PCSC_NAME(SCARD_E_PROTO_MISMATCH),
    BRELM_PCSC_NAME(SCARD_E_NOT_READY),
    BRELM_PCSC_NAME(SCARD_E_SYSTEM_CANCELLED),
    BRELM_PCSC_NAME(SCARD_F_COMM_ERROR),
    BRELM_PCSC_NAME(SCARD_F_INTERNAL_ERROR),
    BRELM_PCSC_NAME(SCARD_F_UNKNOWN_ERROR),
    BRELM_PCSC_NAME(SCARD_E_NOT_TRANSACTED),
    BRELM_PCSC_NAME(SCARD_E_READER_UNAVAILABLE),
    BRELM_PCSC_NAME(SCARD_E_NO_SERVICE),
    BRELM_PCSC_NAME(SCARD_E_SERVICE_STOPPED),
    BRELM_PCSC_NAME(SCARD_E_NO_READERS_AVAILABLE),
    BRELM_PCSC_NAME(SCARD_E_UNSUPPORTED_FEATURE),
    BRELM_PCSC_NAME(SCARD_W_UNRESPONSIVE_CARD),
    BRELM_PCSC_NAME(SCARD_W_UNPOWERED_CARD),
    BRELM_PCSC_NAME(SCARD_W_RESET_CARD),
    BRELM_PCSC_NAME(SCARD_W_REMOVED_CARD),
};
#undef BRELM_PCSC_NAME

bool serviceGoneValue(LONG rv)
{
    return rv == static_cast<LONG>(SCARD_E_NO_SERVICE) || rv == static_cast<LONG>(SCARD_E_SERVICE_STOPPED) ||
           rv == static_cast<LONG>(SCARD_F_COMM_ERROR);
}

bool readerGoneValue(LONG rv)
{
    return rv == static_cast<LONG>(SCARD_E_READER_UNAVAILABLE) ||
           rv == static_cast<LONG>(SCARD_E_UNKNOWN_READER) ||
           rv == static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE);
}

bool cardGoneValue(LONG rv)
{
    return rv == static_cast<LONG>(SCARD_W_REMOVED_CARD) || rv == static_cast<LONG>(SCARD_E_NO_SMARTCARD);
}

bool muteValue(LONG rv)
{
    return rv == static_cast<LONG>(SCARD_W_UNRESPONSIVE_CARD) || rv == static_cast<LONG>(SCARD_E_TIMEOUT);
}

std::string named(const std::string& words, LONG rv)
{
    return words + " (" + pcscErrorName(rv) + ")";
}

// The fault a PC/SC value means when it says that the card cannot be
// reached, in words for a connection being made (the card was never there)
// or one in use (it went); none when the value does not say so.
std::optional<TCardAnswer> unreachable(LONG rv, const std::string& reader, bool connecting)
{
    if (serviceGoneValue(rv))
        return TCardAnswer::faulted(
            TCardFault::serviceGone,
            named(connecting ? "the smart card service is not running" : "the smart card service stopped",
                  rv));
    if (readerGoneValue(rv))
        return TCardAnswer::faulted(TCardFault::readerGone,
                                    named("the reader \"" + reader + "\" is gone", rv));
    if (cardGoneValue(rv))
        return TCardAnswer::faulted(TCardFault::cardGone,
                                    named(connecting ? "no card is on the reader \"" + reader + "\""
                                                     : "the card was taken away from the reader",
                                          rv));
    if (muteValue(rv))
        return TCardAnswer::faulted(
            TCardFault::mute, named(connecting ? "the card on the reader \"" + reader + "\" does not answer"
                                               : "the chip stopped answering",
                                    rv));
    return std::nullopt;
}

}  // namespace

// One connection's PC/SC state. Only the connection's call thread touches it
// while a call runs; the caller reads it after a call it waited for.
struct TPCSCConnector::TLine {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;

    LONG open(const std::string& reader)
    {
        LONG rv = static_cast<LONG>(SCARD_E_SERVICE_STOPPED);
        {
            std::unique_lock<std::mutex> client = clientLock();
            if (!client.owns_lock()) return static_cast<LONG>(SCARD_E_TIMEOUT);
            rv = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
        }
        if (rv != SCARD_S_SUCCESS) {
            context = 0;
            return rv;
        }
        const auto deadline = TClock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
        for (;;) {
            {
                std::unique_lock<std::mutex> client = clientLock();
                if (!client.owns_lock()) return static_cast<LONG>(SCARD_E_TIMEOUT);
                rv = SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED,
                                  SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
            }
            if (rv == SCARD_S_SUCCESS) return rv;
            card = 0;
            // Neither the reader nor the service comes back by waiting here.
            if (readerGoneValue(rv) || serviceGoneValue(rv) || TClock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return rv;
    }

    LONG transmit(const std::vector<uint8_t>& command, std::vector<uint8_t>& response)
    {
        const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        response.assign(kReceiveBuffer, 0);
        DWORD received = static_cast<DWORD>(response.size());
        const LONG rv = SCardTransmit(card, pci, command.data(), static_cast<DWORD>(command.size()), nullptr,
                                      response.data(), &received);
        response.resize(rv == SCARD_S_SUCCESS ? std::min<std::size_t>(received, response.size()) : 0);
        return rv;
    }

    LONG status(std::vector<uint8_t>& atr)
    {
        uint8_t bytes[MAX_ATR_SIZE];
        DWORD atrLen = sizeof(bytes), state = 0, proto = 0;
        char name[256];
        DWORD nameLen = sizeof(name);
        const LONG rv = SCardStatus(card, name, &nameLen, &state, &proto, bytes, &atrLen);
        if (rv == SCARD_S_SUCCESS) atr.assign(bytes, bytes + std::min<DWORD>(atrLen, sizeof(bytes)));
        return rv;
    }

    // Waits up to `ms` for the reader to show its card gone (pcscd sees a
    // removal some time after the card has left); SCARD_S_SUCCESS when the
    // card stays, SCARD_W_REMOVED_CARD when it went.
    LONG waitForRemoval(const std::string& reader, DWORD ms)
    {
        SCARD_READERSTATE state{};
        state.szReader = reader.c_str();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        LONG rv = SCardGetStatusChange(context, 0, &state, 1);
        const auto present = [&] { return (state.dwEventState & SCARD_STATE_PRESENT) != 0; };
        const auto deadline = TClock::now() + std::chrono::milliseconds(ms);
        while (rv == SCARD_S_SUCCESS && present()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
            if (left.count() <= 0) return SCARD_S_SUCCESS;
            state.dwCurrentState = state.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
            rv = SCardGetStatusChange(context, static_cast<DWORD>(left.count()), &state, 1);
        }
        if (rv != SCARD_S_SUCCESS) return rv;
        return static_cast<LONG>(SCARD_W_REMOVED_CARD);
    }

    // Ends the connection, resetting the card, and the context.
    void close()
    {
        if (card != 0) SCardDisconnect(card, SCARD_RESET_CARD);
        card = 0;
        protocol = 0;
        if (context != 0) SCardReleaseContext(context);
        context = 0;
    }
};

TPCSCConnector::~TPCSCConnector()
{
    Disconnect();
}

void TPCSCConnector::reportError(int32_t kind, LONG rv)
{
    if (OnError) OnError(kind, static_cast<int64_t>(rv));
}

std::string TPCSCConnector::readerName() const
{
    return fUseReader >= 0 && fUseReader < NumReaders() ? fReaders[static_cast<std::size_t>(fUseReader)]
                                                        : std::string{};
}

void TPCSCConnector::Init()
{
    Disconnect();
    SCARDCONTEXT ctx = 0;
    std::unique_lock<std::mutex> client = clientLock();
    if (!client.owns_lock()) {
        reportError(kPcscErrorInit, static_cast<LONG>(SCARD_E_TIMEOUT));
        return;
    }
    LONG rv = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &ctx);
    if (rv != SCARD_S_SUCCESS) {
        client.unlock();
        reportError(kPcscErrorInit, rv);
        return;
    }
    DWORD size = 0;
    rv = SCardListReaders(ctx, nullptr, nullptr, &size);
    std::vector<char> buffer;
    if (rv == SCARD_S_SUCCESS && size > 0) {
        buffer.resize(size);
        rv = SCardListReaders(ctx, nullptr, buffer.data(), &size);
    }
    SCardReleaseContext(ctx);
    client.unlock();
    if (rv == SCARD_E_NO_READERS_AVAILABLE) {
        // The last reader went: a stale list would offer readers that are gone.
        fReaders.clear();
        fUseReader = -1;
        return;
    }
    if (rv != SCARD_S_SUCCESS) {
        reportError(kPcscErrorInit, rv);
        return;
    }
    std::vector<std::string> readers;
    // A multi-string: names ended by zero bytes, the list by an empty name.
    for (std::size_t i = 0; i < buffer.size() && buffer[i] != '\0' && readers.size() < kMaxReaders;) {
        std::string name(&buffer[i]);
        i += name.size() + 1;
        readers.push_back(std::move(name));
    }
    if (readers.empty()) return;
    fReaders = std::move(readers);
    if (OnReaderListChange) OnReaderListChange(fReaders);
}

void TPCSCConnector::UseReaderNum(int32_t idx)
{
    fUseReader = (idx >= 0 && idx < NumReaders()) ? idx : -1;
}

bool TPCSCConnector::Connect()
{
    Disconnect();
    fNoConnection = {};
    const std::string reader = readerName();
    if (reader.empty()) {
        fNoConnection = TCardAnswer::faulted(TCardFault::readerGone,
                                             named("no reader is chosen", SCARD_E_UNKNOWN_READER));
        reportError(kPcscErrorConnect, SCARD_E_UNKNOWN_READER);
        return false;
    }
    auto line = std::make_shared<TLine>();
    {
        std::lock_guard<std::mutex> guard(fCallsLock);
        // The farewell closes what the line holds, also when a call that
        // never returned made the connection give it up.
        fCalls = std::make_unique<TCallThread>([line] { line->close(); });
        if (fStopped) fCalls->stop();
    }
    fLine = line;
    auto rv = std::make_shared<LONG>(static_cast<LONG>(SCARD_S_SUCCESS));
    const TCallThread::TWait wait =
        fCalls->run([line, reader, rv] { *rv = line->open(reader); },
                    TClock::now() + std::chrono::milliseconds(kConnectTimeoutMs + kQuickCallMs));
    if (wait != TCallThread::TWait::done) {
        fNoConnection = wait == TCallThread::TWait::stopped
                            ? givenUp(wait)
                            : TCardAnswer::faulted(TCardFault::readerGone,
                                                   "the reader \"" + reader + "\" does not answer");
        dropLine();
        reportError(kPcscErrorConnect, static_cast<LONG>(SCARD_E_TIMEOUT));
        return false;
    }
    if (*rv != SCARD_S_SUCCESS) {
        fNoConnection = unreachable(*rv, reader, true)
                            .value_or(TCardAnswer::faulted(
                                TCardFault::failed,
                                named("cannot connect to the card on the reader \"" + reader + "\"", *rv)));
        dropLine();
        reportError(kPcscErrorConnect, *rv);
        return false;
    }
    return true;
}

void TPCSCConnector::dropLine()
{
    std::unique_ptr<TCallThread> calls;
    {
        std::lock_guard<std::mutex> guard(fCallsLock);
        calls = std::move(fCalls);
    }
    // Its farewell closes the connection (bounded; a hung one is left to it).
    calls.reset();
    fLine.reset();
}

TCardAnswer TPCSCConnector::lose(TCardAnswer fault)
{
    dropLine();
    fNoConnection = fault;
    return fault;
}

bool TPCSCConnector::Connected() const
{
    return fLine && fLine->card != 0;
}

void TPCSCConnector::Disconnect()
{
    dropLine();
}

void TPCSCConnector::stopWaiting()
{
    fStopped = true;
    std::lock_guard<std::mutex> guard(fCallsLock);
    if (fCalls) fCalls->stop();
}

TCardAnswer TPCSCConnector::givenUp(TCallThread::TWait why) const
{
    if (why == TCallThread::TWait::stopped)
        return TCardAnswer::faulted(TCardFault::stopped,
                                    "the read was stopped before the chip answered (the library is ending)");
    return TCardAnswer::faulted(TCardFault::mute,
                                "the chip stopped answering (no answer within the time the read allows)");
}

TCardAnswer TPCSCConnector::faultOf(LONG rv, const std::string& unclear, int settleMs)
{
    const std::string reader = readerName();
    if (auto fault = unreachable(rv, reader, false)) return *fault;
    // The value alone does not say whether the card is still there (pcscd
    // answers a command cut short by a removal SCARD_E_NOT_TRANSACTED, and
    // sees the removal itself a second or two later): the reader's state
    // does, once it has settled.
    auto status = std::make_shared<LONG>(static_cast<LONG>(SCARD_S_SUCCESS));
    const TCallThread::TWait wait =
        fCalls->run([line = fLine, status, reader,
                     settleMs] { *status = line->waitForRemoval(reader, static_cast<DWORD>(settleMs)); },
                    TClock::now() + std::chrono::milliseconds(settleMs + kQuickCallMs));
    if (wait != TCallThread::TWait::done) return givenUp(wait);
    return unreachable(*status, reader, false).value_or(TCardAnswer::faulted(TCardFault::failed, unclear));
}

TCardAnswer TPCSCConnector::SendPduToCard(std::span<const uint8_t> command, TWaitLimit until)
{
    if (command.size() > kMaxCommand)
        return TCardAnswer::faulted(TCardFault::failed, "a command of " + std::to_string(command.size()) +
                                                            " bytes is not sent (at most " +
                                                            std::to_string(kMaxCommand) + ")");
    if (!Connected()) {
        if (!fNoConnection.delivered()) return fNoConnection;
        return TCardAnswer::faulted(TCardFault::cardGone, "no card is connected");
    }
    auto sent = std::make_shared<std::vector<uint8_t>>(command.begin(), command.end());
    auto answer = std::make_shared<std::vector<uint8_t>>();
    auto rv = std::make_shared<LONG>(static_cast<LONG>(SCARD_S_SUCCESS));
    TCardAnswer fault;
    for (int attempt = 0; attempt < kTransmitAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ++fTransmits;
        const TCallThread::TWait wait =
            fCalls->run([line = fLine, sent, answer, rv] { *rv = line->transmit(*sent, *answer); }, until);
        if (wait != TCallThread::TWait::done) {
            // The command stays with the call thread, which keeps what it
            // uses; the connection is given up.
            reportError(kPcscErrorTransmit, static_cast<LONG>(SCARD_E_TIMEOUT));
            return lose(givenUp(wait));
        }
        if (*rv == SCARD_S_SUCCESS && answer->size() >= 2) return TCardAnswer(std::move(*answer));
        // vpcd answers a command the card left in the middle of with no
        // bytes at all: no answer either. The first failure waits for the
        // reader to settle; a card still there after that is asked again at
        // once.
        const std::string unclear =
            *rv == SCARD_S_SUCCESS
                ? "the reader answered without a status word (" + std::to_string(answer->size()) + " bytes)"
                : named("the reader could not pass the command to the card", *rv);
        fault = faultOf(*rv, unclear, attempt == 0 ? kSettleMs : 0);
        if (fault.fault != TCardFault::failed) break;
    }
    reportError(kPcscErrorTransmit, *rv);
    // A card that cannot be reached ends the connection.
    return fault.fault == TCardFault::failed ? fault : lose(fault);
}

std::string TPCSCConnector::AttrProtocol() const
{
    if (!Connected()) return "";
    return fLine->protocol == SCARD_PROTOCOL_T0 ? "T=0" : fLine->protocol == SCARD_PROTOCOL_T1 ? "T=1" : "";
}

std::vector<uint8_t> TPCSCConnector::AttrCardATR()
{
    if (!Connected()) return {};
    auto status = std::make_shared<LONG>(static_cast<LONG>(SCARD_S_SUCCESS));
    auto atr = std::make_shared<std::vector<uint8_t>>();
    const TCallThread::TWait wait = fCalls->run([line = fLine, status, atr] { *status = line->status(*atr); },
                                                TClock::now() + std::chrono::milliseconds(kQuickCallMs));
    if (wait != TCallThread::TWait::done) {
        lose(givenUp(wait));
        return {};
    }
    return *status == SCARD_S_SUCCESS ? *atr : std::vector<uint8_t>{};
}

std::string pcscErrorText(int64_t value)
{
    return pcsc_stringify_error(static_cast<LONG>(value));
}

std::string pcscErrorName(int64_t value)
{
    for (const TPcscName& n : kPcscNames)
        if (n.value == static_cast<LONG>(value)) return n.name;
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(value) & 0xFFFFFFFFul);
    return hex;
}

}  // namespace sorvane
