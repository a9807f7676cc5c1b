// A contactless document chip for tests: an LDS application over files the
// test gives it, ISO/IEC 7816-4 SELECT and READ BINARY (B0, and B1 with an
// offset object 54 past 32 KB), basic access control, PACE, 3DES and AES
// secure messaging, with fault hooks. `process` takes one command APDU and returns
// the response APDU; it is safe to call from a serving thread while the test
// inspects the chip. See README.md in this folder.
#pragma once

#include "test_chip_apdu.h"
#include "test_chip_bac.h"
#include "test_chip_pace.h"
#include "test_chip_profile.h"
#include "test_chip_secure_channel.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testchip {

// One command and the chip's response as they crossed the wire, with the
// plain command the chip understood (after secure messaging) and its answer.
struct Exchange {
    Bytes command;
    Bytes response;
    std::optional<Command> plain;  // none when the command was malformed or failed its protection
    Answer answer;                 // the plain answer before protection
    bool secured = false;          // the command came under secure messaging
};

class TestChip {
public:
    explicit TestChip(Profile profile);

    Bytes process(ByteView apdu);
    // Power cycle: closes the session, selects the master file.
    void reset();
    Bytes atr() const;

    // Inspection and control, safe while another thread calls `process`.
    std::vector<Exchange> exchanges() const;
    void clearExchanges();
    // Keys and the starting SSC of the current secure-messaging session.
    std::optional<SessionKeys> sessionKeys() const;
    // The SSC now (after the last response); none without a session.
    std::optional<Bytes> currentSsc() const;
    bool secureMessagingActive() const;
    void addTamper(Tamper tamper);
    // A TakenAway or Mute rule that fired: what the card in the reader does
    // instead of answering (process answered nothing). Taken once.
    std::optional<Tamper::Kind> takeCardFault();
    void clearTampers();
    void updateProfile(const std::function<void(Profile&)>& change);

private:
    Answer dispatch(const Command& command, const Tamper* tamper);
    Answer select(const Command& command);
    Answer readBinary(const Command& command, const Tamper* tamper);
    Answer readBinaryOdd(const Command& command, const Tamper* tamper);
    Answer externalAuthenticate(const Command& command, const Tamper* tamper);
    Answer generalAuthenticate(const Command& command, const Tamper* tamper);
    // The current application asks for PACE and refuses basic access control.
    bool paceOnly() const;
    const std::map<uint16_t, Bytes>& currentFiles() const;
    // The current EF's content as served (altered when the profile says so).
    const Bytes& servedContent();
    bool oneByteAnswer(std::size_t offset) const;
    bool protectedFiles() const;  // the current DF's files need access control first
    std::optional<uint16_t> fileBySfi(uint8_t sfi) const;
    std::optional<Tamper> takeTamper(uint8_t ins);
    void dropSession();

    mutable std::mutex mutex_;
    Profile profile_;
    int currentApp_ = -1;  // index into profile_.applications; -1 = master file
    std::optional<uint16_t> currentEf_;
    bool accessGranted_ = false;
    BacResponder bac_;
    PaceResponder pace_;
    std::unique_ptr<SecureChannel> channel_;
    std::unique_ptr<SecureChannel> pendingChannel_;  // set up by EXTERNAL AUTHENTICATE
    std::optional<SessionKeys> sessionKeys_;
    std::vector<Exchange> exchanges_;
    std::map<uint16_t, Bytes> alteredCache_;
    std::optional<Tamper::Kind> cardFault_;
};

}  // namespace testchip
