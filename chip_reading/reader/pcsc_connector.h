// The PC/SC connection to the contactless reader, over pcsc-lite: reader
// enumeration, a shared connection (T=0 or T=1) and APDU transmission with
// retries. pcsc-lite wants one context per thread, so enumeration uses a
// context of its own for each listing, and the connection owns the context
// it was made with (connect, transmit and disconnect on that thread).
#pragma once

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

    TPCSCConnector() = default;
    ~TPCSCConnector() override;
    TPCSCConnector(const TPCSCConnector&) = delete;
    TPCSCConnector& operator=(const TPCSCConnector&) = delete;

    // Disconnects a connected card, then lists the readers (at most 11).
    // The list is replaced only when the listing succeeds; OnReaderListChange
    // fires only when at least one reader was found. No reader at all empties
    // the list. No PC/SC service is a
    // failure reported to OnError, never a crash.
    void Init();
    // An index outside the list chooses none.
    void UseReaderNum(int32_t idx);
    int32_t UsedReaderNum() const { return fUseReader; }
    // Shared, T=0 or T=1, trying again for up to 3000 ms; a failure goes to
    // OnError with kind 1 and leaves the connector unconnected.
    bool Connect();
    // Ends the connection and resets the card.
    void Disconnect();
    bool Connected() const { return fCard != 0; }

    // A command over 260 bytes is not sent (empty answer). A failed
    // transmission is tried again, 5 attempts in all with 100 ms before each
    // new one; when all fail the answer is 63 63 and OnError gets kind 3.
    std::vector<uint8_t> SendPduToCard(std::span<const uint8_t> command) override;

    const std::vector<std::string>& ReaderList() const { return fReaders; }
    int32_t NumReaders() const { return static_cast<int32_t>(fReaders.size()); }
    // "T=0", "T=1" or "" when not connected.
    std::string AttrProtocol() const;
    // The card's ATR, empty when not connected.
    std::vector<uint8_t> AttrCardATR() const;

    std::function<void(const std::vector<std::string>& readers)> OnReaderListChange;
    std::function<void(int32_t kind, int64_t pcscValue)> OnError;

    // Transmissions so far (attempts included); for benchmarks.
    uint64_t transmitCount() const { return fTransmits; }

private:
    void reportError(int32_t kind, LONG rv);
    void releaseContext();

    std::vector<std::string> fReaders;
    int32_t fUseReader = -1;
    SCARDCONTEXT fContext = 0;
    SCARDHANDLE fCard = 0;
    DWORD fProtocol = 0;
    uint64_t fTransmits = 0;
};

// The text of a PC/SC value ("Command cancelled." etc.).
std::string pcscErrorText(int64_t value);

}  // namespace sorvane
