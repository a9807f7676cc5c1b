// The PC/SC connection to the contactless reader, over pcsc-lite: reader
// enumeration, a shared connection (T=0 or T=1) and APDU transmission with
// retries. Enumeration uses a context of its own for each listing, on the
// calling thread (it never waits for a card). Everything that reaches the
// card (connect, transmit, status, disconnect) runs on the connection's own
// call thread (call_thread.h), which owns the connection's context: a chip
// that stops answering, or a reader that hangs, holds that thread only,
// never the caller past its limit.
#pragma once

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chip_reading/reader/call_thread.h"
#include "chip_reading/reader/card_transport.h"

namespace sorvane {

// Error kinds reported to OnError with the PC/SC value.
inline constexpr int32_t kPcscErrorInit = 0;
inline constexpr int32_t kPcscErrorConnect = 1;
inline constexpr int32_t kPcscErrorTransmit = 3;

class TPCSCConnector : public TCardTransport {
public:
    static constexpr std::size_t kMaxReaders = 11;
    static constexpr std::size_t kMaxCommand = 260;
    // Room for any short or extended response: an active-authentication
    // answer under secure messaging passes 258 bytes.
    static constexpr std::size_t kReceiveBuffer = 65536 + 2;
    static constexpr int kTransmitAttempts = 5;
    static constexpr int kConnectTimeoutMs = 3000;
    // How long a call that should be quick (a status, a disconnect, and a
    // connect beyond its own retries) may take before the connection is
    // given up: a reader that hangs there is hung.
    static constexpr int kQuickCallMs = 2000;
    // How long a failed command waits for the reader to show whether its
    // card went (pcscd sees a removal 0.7 to 2 s after it).
    static constexpr int kSettleMs = 2500;

    TPCSCConnector() = default;
    ~TPCSCConnector() override;
    TPCSCConnector(const TPCSCConnector&) = delete;
    TPCSCConnector& operator=(const TPCSCConnector&) = delete;

    // Disconnects a connected card, then lists the readers (at most 11).
    // The list is replaced only when the listing succeeds; OnReaderListChange
    // fires only when at least one reader was found. No reader at all empties
    // the list. No PC/SC service is a failure reported to OnError, never a
    // crash.
    void Init();
    // An index outside the list chooses none.
    void UseReaderNum(int32_t idx);
    int32_t UsedReaderNum() const { return fUseReader; }
    // Shared, T=0 or T=1, trying again for up to 3000 ms; a failure goes to
    // OnError with kind 1 and leaves the connector unconnected, and the
    // commands sent then answer why.
    bool Connect();
    // Ends the connection and resets the card (within kQuickCallMs; a card
    // that does not let go is left to the connection's call thread).
    void Disconnect();
    bool Connected() const;

    // A command over 260 bytes is not sent (an empty answer). Without a
    // connection nothing is sent and the answer is connectFault. A failed
    // transmission is tried again, 5 attempts in all with 100 ms before each
    // new one, unless the failure says the card, the reader or the service
    // is gone, which is answered at once and ends the connection; the
    // answer is then that fault in words and OnError gets kind 3. No answer by `until` (or stopWaiting)
    // gives up the connection: the fault is mute (stopped), and the command
    // stays with the call thread.
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) override;
    // From any thread: the command under way and every later one (and every
    // later Connect) give up at once with the fault stopped. For a host that
    // ends the library while a chip does not answer.
    void stopWaiting();

    const std::vector<std::string>& ReaderList() const { return fReaders; }
    int32_t NumReaders() const { return static_cast<int32_t>(fReaders.size()); }
    // "T=0", "T=1" or "" when not connected.
    std::string AttrProtocol() const;
    // The card's ATR, empty when not connected.
    std::vector<uint8_t> AttrCardATR();

    std::function<void(const std::vector<std::string>& readers)> OnReaderListChange;
    std::function<void(int32_t kind, int64_t pcscValue)> OnError;

    // Transmissions so far (attempts included); for benchmarks.
    uint64_t transmitCount() const { return fTransmits; }

private:
    struct TLine;
    void reportError(int32_t kind, LONG rv);
    // The fault a failed call's PC/SC value means, waiting for the reader's
    // state to settle when the value alone does not say whether the card
    // is still there.
    // `unclear` is the fault's words when the card turns out to be there.
    TCardAnswer faultOf(LONG rv, const std::string& unclear, int settleMs);
    TCardAnswer givenUp(TCallThread::TWait why) const;
    // Ends the connection for a fault that leaves the card unreachable: the
    // commands sent from now on answer it.
    TCardAnswer lose(TCardAnswer fault);
    std::string readerName() const;
    // Drops the connection's call thread (abandoned or not) and its state.
    void dropLine();

    std::vector<std::string> fReaders;
    int32_t fUseReader = -1;
    std::shared_ptr<TLine> fLine;
    std::unique_ptr<TCallThread> fCalls;
    std::mutex fCallsLock;  // fCalls as stopWaiting sees it
    std::atomic<bool> fStopped{false};
    // Why there is no connection: a connect that failed, or a connection
    // given up; commands without a connection answer it.
    TCardAnswer fNoConnection;
    uint64_t fTransmits = 0;
};

// The text of a PC/SC value ("Command cancelled." etc.).
std::string pcscErrorText(int64_t value);
// The PC/SC name of a value ("SCARD_W_REMOVED_CARD"), or its hexadecimal
// number.
std::string pcscErrorName(int64_t value);

}  // namespace sorvane
