// The test chip as a card in a real PC/SC reader: a client of the virtual
// reader driver vpcd (pcscd loads it; scripts/chip-rig starts the two). The
// client connects to vpcd's TCP port, which puts the card into the reader,
// and answers vpcd's messages from a thread: each a 2-byte big-endian length
// and a payload; a 1-byte payload is a control message (00 power off, 01
// power on, 02 reset, 04 get ATR, answered with the ATR), anything longer a
// command APDU, answered with the chip's response.
#pragma once

#include "test_chip.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testchip {

struct VpcdOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 35963;                     // slot 0 of vpcd
    std::string reader = "Virtual PCD 00 00";  // its PC/SC name
    // How long insert/remove wait for pcscd to see the change (0: no wait).
    std::chrono::milliseconds wait{15000};
};

class VpcdCard {
public:
    explicit VpcdCard(TestChip& chip, VpcdOptions options = {});
    ~VpcdCard();
    VpcdCard(const VpcdCard&) = delete;
    VpcdCard& operator=(const VpcdCard&) = delete;

    // Puts the card into the reader and waits until PC/SC reports it; false
    // with a message naming the problem (rig not running, reader busy, ...).
    bool insert(std::string& error);
    // Takes the card out and waits until PC/SC reports the reader empty.
    void remove();
    bool inserted() const { return fd_ >= 0; }
    // Command APDUs served since the card went in.
    std::size_t apduCount() const { return apdus_.load(); }
    // The chip went mute (a Mute rule fired): it answers nothing more.
    bool muted() const { return muted_.load(); }
    const VpcdOptions& options() const { return options_; }

private:
    void serve();

    TestChip& chip_;
    VpcdOptions options_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<std::size_t> apdus_{0};
    std::atomic<bool> muted_{false};
    std::atomic<bool> leftMidCommand_{false};
};

// Empty when pcscd runs and lists `reader`; otherwise what is wrong, naming
// scripts/chip-rig.
std::string chipRigProblem(const std::string& reader);
// Waits until `reader` holds a powered card (present true) or is empty.
bool waitForCardState(const std::string& reader, bool present, std::chrono::milliseconds timeout,
                      std::string& error);

// The rig's pcscd, for the tests of a smart card service that goes away.
// Only a pcscd that scripts/chip-rig started is stopped (it serves the whole
// machine); startRigService starts it again through the script and waits
// for the reader. Both false with a message when they cannot.
bool rigServiceIsOurs();
bool stopRigService(std::string& error);
bool startRigService(std::string& error);

}  // namespace testchip
