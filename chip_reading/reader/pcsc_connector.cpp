#include "chip_reading/reader/pcsc_connector.h"

#include <PCSC/pcsclite.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace sorvane {

TPCSCConnector::~TPCSCConnector()
{
    Disconnect();
}

void TPCSCConnector::reportError(int32_t kind, LONG rv)
{
    if (OnError) OnError(kind, static_cast<int64_t>(rv));
}

namespace {

// pcsc-lite's client keeps the reader states in one process-wide table that
// it refills while a context is made, readers are listed or a card is
// connected; two threads doing so at once (two libraries' services, or an
// old service still listing beside a new one) would fill it together.
std::mutex& pcscClientLock()
{
    static std::mutex m;
    return m;
}

}  // namespace

void TPCSCConnector::releaseContext()
{
    if (fContext != 0) SCardReleaseContext(fContext);
    fContext = 0;
}

void TPCSCConnector::Init()
{
    Disconnect();
    SCARDCONTEXT ctx = 0;
    std::unique_lock<std::mutex> client(pcscClientLock());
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
    if (fUseReader < 0) {
        reportError(kPcscErrorConnect, SCARD_E_UNKNOWN_READER);
        return false;
    }
    LONG rv;
    {
        std::lock_guard<std::mutex> client(pcscClientLock());
        rv = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &fContext);
    }
    if (rv != SCARD_S_SUCCESS) {
        fContext = 0;
        reportError(kPcscErrorConnect, rv);
        return false;
    }
    const std::string& name = fReaders[static_cast<std::size_t>(fUseReader)];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> client(pcscClientLock());
            rv = SCardConnect(fContext, name.c_str(), SCARD_SHARE_SHARED,
                              SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &fCard, &fProtocol);
        }
        if (rv == SCARD_S_SUCCESS) return true;
        fCard = 0;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    releaseContext();
    reportError(kPcscErrorConnect, rv);
    return false;
}

void TPCSCConnector::Disconnect()
{
    if (fCard != 0) SCardDisconnect(fCard, SCARD_RESET_CARD);
    fCard = 0;
    fProtocol = 0;
    releaseContext();
}

std::vector<uint8_t> TPCSCConnector::SendPduToCard(std::span<const uint8_t> command)
{
    if (command.size() > kMaxCommand) return {};
    const SCARD_IO_REQUEST* pci = fProtocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    LONG rv = SCARD_E_INVALID_HANDLE;
    for (int attempt = 0; attempt < kTransmitAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::vector<uint8_t> buffer(kReceiveBuffer);
        DWORD received = static_cast<DWORD>(buffer.size());
        ++fTransmits;
        rv = SCardTransmit(fCard, pci, command.data(), static_cast<DWORD>(command.size()), nullptr,
                           buffer.data(), &received);
        if (rv == SCARD_S_SUCCESS) {
            buffer.resize(std::min<std::size_t>(received, buffer.size()));
            return buffer;
        }
    }
    reportError(kPcscErrorTransmit, rv);
    return {'c', 'c'};
}

std::string TPCSCConnector::AttrProtocol() const
{
    if (fCard == 0) return "";
    return fProtocol == SCARD_PROTOCOL_T0 ? "T=0" : fProtocol == SCARD_PROTOCOL_T1 ? "T=1" : "";
}

std::vector<uint8_t> TPCSCConnector::AttrCardATR() const
{
    if (fCard == 0) return {};
    uint8_t atr[MAX_ATR_SIZE];
    DWORD atrLen = sizeof(atr), state = 0, protocol = 0;
    char name[256];
    DWORD nameLen = sizeof(name);
    if (SCardStatus(fCard, name, &nameLen, &state, &protocol, atr, &atrLen) != SCARD_S_SUCCESS) return {};
    return std::vector<uint8_t>(atr, atr + atrLen);
}

std::string pcscErrorText(int64_t value)
{
    return pcsc_stringify_error(static_cast<LONG>(value));
}

}  // namespace sorvane
