// The one path from the document reader to a card: transmit the bytes of a
// command APDU, get the bytes of its response APDU, or why none came. The
// PC/SC connector is one; a test plugs a chip in directly with another.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvane {

// Why a command got no answer from the card. Each but `failed` means that
// the card cannot be reached any more in this session.
enum class TCardFault : uint8_t {
    none = 0,
    cardGone,     // taken away from the reader (or never there)
    readerGone,   // the reader is no longer attached
    serviceGone,  // the smart card service stopped (or does not run)
    mute,         // the chip stopped answering: no answer by the time allowed
    stopped,      // the host ended the library while the command was under way
    failed,       // the exchange failed for another reason
};

struct TCardAnswer {
    TCardAnswer() = default;
    // An answer that came: the response APDU's bytes (data, SW1, SW2).
    TCardAnswer(std::vector<uint8_t> response) : bytes(std::move(response)) {}
    static TCardAnswer faulted(TCardFault why, std::string words)
    {
        TCardAnswer a;
        a.fault = why;
        a.cause = std::move(words);
        return a;
    }
    bool delivered() const { return fault == TCardFault::none; }

    std::vector<uint8_t> bytes;
    TCardFault fault = TCardFault::none;
    // The fault in words, with the platform's name of it where there is one:
    // "the card was taken away from the reader (SCARD_W_REMOVED_CARD)".
    std::string cause;
};

// How long the caller waits for an answer at most (none: as long as it
// takes, until the transport itself gives up).
using TWaitLimit = std::optional<std::chrono::steady_clock::time_point>;

class TCardTransport {
public:
    virtual ~TCardTransport() = default;
    virtual TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) = 0;
};

}  // namespace sorvane
