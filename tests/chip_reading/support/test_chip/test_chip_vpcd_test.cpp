// The vpcd client against a stand-in for vpcd's end of the socket: framing,
// control messages and clean removal, without pcscd.
#include "sm_terminal.h"
#include "test_chip.h"
#include "vpcd_card.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testchip {
namespace {

const std::string kMrzKey = "L898902C<369080619406236";

// Listens on an ephemeral loopback port like vpcd does on 35963.
class FakeVpcd {
public:
    FakeVpcd()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener_, 1);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~FakeVpcd()
    {
        if (peer_ >= 0) close(peer_);
        close(listener_);
    }
    uint16_t port() const { return port_; }
    void accept() { peer_ = ::accept(listener_, nullptr, nullptr); }
    // Sends one message as vpcd does: the length, then the payload, in two writes.
    void sendFrame(const Bytes& payload)
    {
        const uint8_t head[2] = {static_cast<uint8_t>(payload.size() >> 8),
                                 static_cast<uint8_t>(payload.size())};
        ASSERT_EQ(send(peer_, head, 2, 0), 2);
        ASSERT_EQ(send(peer_, payload.data(), payload.size(), 0), static_cast<ssize_t>(payload.size()));
    }
    Bytes receiveFrame()
    {
        uint8_t head[2];
        if (!readAll(head, 2)) return {};
        Bytes payload(std::size_t{head[0]} << 8 | head[1]);
        if (!readAll(payload.data(), payload.size())) return {};
        return payload;
    }
    Bytes exchange(const Bytes& apdu)
    {
        sendFrame(apdu);
        return receiveFrame();
    }
    bool peerClosed()
    {
        uint8_t b;
        return recv(peer_, &b, 1, 0) == 0;
    }

private:
    bool readAll(uint8_t* p, std::size_t n)
    {
        while (n > 0) {
            const ssize_t r = recv(peer_, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }
    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

TEST(TestChipVpcd, SpeaksTheVpcdProtocol)
{
    FakeVpcd vpcd;
    TestChip chip(
        passportProfile({{0x011E, fromHex("60145F0104303130365F36063034303030305C026175")}}, kMrzKey));
    VpcdCard card(chip, VpcdOptions{.port = vpcd.port(), .wait = std::chrono::milliseconds(0)});
    std::string error;
    ASSERT_TRUE(card.insert(error)) << error;
    vpcd.accept();

    vpcd.sendFrame({0x01});  // power on: no answer
    vpcd.sendFrame({0x04});  // get ATR
    EXPECT_EQ(toHex(vpcd.receiveFrame()), "3B80800101");
    const Transmit tx = [&](ByteView apdu) { return vpcd.exchange(Bytes(apdu.begin(), apdu.end())); };
    EXPECT_EQ(toHex(tx(fromHex("00A4040C07A0000002471001"))), "9000");
    ASSERT_TRUE(performBac(tx, kMrzKey));
    EXPECT_TRUE(chip.secureMessagingActive());

    vpcd.sendFrame({0x02});  // reset: the session ends, the master file is current
    EXPECT_EQ(toHex(tx(fromHex("00A4020C02011E"))), "6A82");
    EXPECT_FALSE(chip.secureMessagingActive());
    EXPECT_EQ(card.apduCount(), 4u);

    card.remove();
    EXPECT_FALSE(card.inserted());
    EXPECT_TRUE(vpcd.peerClosed());
}

// Nothing listens on the port: a message that says where to look.
TEST(TestChipVpcd, NoReaderNoCard)
{
    TestChip chip(passportProfile({}, kMrzKey));
    VpcdCard card(chip, VpcdOptions{.port = 1, .wait = std::chrono::milliseconds(0)});
    std::string error;
    EXPECT_FALSE(card.insert(error));
    EXPECT_FALSE(card.inserted());
    EXPECT_NE(error.find("scripts/chip-rig"), std::string::npos) << error;
}

}  // namespace
}  // namespace testchip
