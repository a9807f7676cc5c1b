// The test chip as a card in a real reader: pcscd with the vpcd driver (the
// rig of scripts/chip-rig), driven with raw pcsclite calls.
#include "lds_fixtures.h"
#include "sm_terminal.h"
#include "test_chip.h"
#include "vpcd_card.h"

#include <PCSC/winscard.h>
#include <gtest/gtest.h>

namespace testchip {
namespace {

const std::string kMrzKey = "L898902C<369080619406236";
const Bytes kEfCom = fromHex("60145F0104303130365F36063034303030305C026175");

class PcscConnection {
public:
    explicit PcscConnection(const std::string& reader)
    {
        rv_ = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx_);
        if (rv_ != SCARD_S_SUCCESS) return;
        DWORD protocol = 0;
        rv_ = SCardConnect(ctx_, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                           &card_, &protocol);
        pci_ = protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    }
    ~PcscConnection()
    {
        if (card_) SCardDisconnect(card_, SCARD_RESET_CARD);
        if (ctx_) SCardReleaseContext(ctx_);
    }
    std::string error() const { return rv_ == SCARD_S_SUCCESS ? "" : pcsc_stringify_error(rv_); }
    Bytes atr() const
    {
        BYTE atr[MAX_ATR_SIZE];
        DWORD atrLen = sizeof atr;
        DWORD state = 0;
        DWORD protocol = 0;
        char name[256];
        DWORD nameLen = sizeof name;
        if (SCardStatus(card_, name, &nameLen, &state, &protocol, atr, &atrLen) != SCARD_S_SUCCESS) return {};
        return Bytes(atr, atr + atrLen);
    }
    Transmit transmit()
    {
        return [this](ByteView apdu) {
            Bytes out(65538);
            DWORD len = static_cast<DWORD>(out.size());
            const LONG rv = SCardTransmit(card_, pci_, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                                          out.data(), &len);
            if (rv != SCARD_S_SUCCESS) {
                ADD_FAILURE() << "SCardTransmit: " << pcsc_stringify_error(rv);
                return Bytes{};
            }
            out.resize(len);
            return out;
        };
    }

private:
    LONG rv_ = SCARD_S_SUCCESS;
    SCARDCONTEXT ctx_ = 0;
    SCARDHANDLE card_ = 0;
    const SCARD_IO_REQUEST* pci_ = SCARD_PCI_T1;
};

// A passport's EF.COM, DG1 and a 40 KB DG2 over BAC through pcscd and vpcd;
// with a wrong MRZ key nothing but refusals comes back.
TEST(TestChipPcsc, PassportThroughARealReader)
{
    const Bytes dg1 = lds::dg1(
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"
        "L898902C<3UTO6908061F9406236ZE184226B<<<<<10");
    const Bytes dg2 = lds::sizedFile(0x75, 40 * 1024);
    TestChip chip(passportProfile({{0x011E, kEfCom}, {0x0101, dg1}, {0x0102, dg2}}, kMrzKey));
    VpcdCard card(chip);
    std::string error;
    ASSERT_TRUE(card.insert(error)) << error;

    {
        PcscConnection pcsc(card.options().reader);
        ASSERT_EQ(pcsc.error(), "");
        EXPECT_EQ(toHex(pcsc.atr()), toHex(chip.atr()));
        const Transmit tx = pcsc.transmit();
        EXPECT_EQ(toHex(tx(fromHex("00A4040C07A0000002471001"))), "9000");
        EXPECT_EQ(toHex(tx(fromHex("00A4020C02011E"))), "6982");
        auto terminal = performBac(tx, kMrzKey);
        ASSERT_TRUE(terminal);
        for (const auto& [fid, content] :
             std::map<uint16_t, Bytes>{{0x011E, kEfCom}, {0x0101, dg1}, {0x0102, dg2}}) {
            const FileRead r = readFile(tx, &*terminal, fid, content.size());
            EXPECT_EQ(r.sw, 0x9000) << std::hex << fid;
            EXPECT_TRUE(r.content == content) << std::hex << fid;
        }
    }
    // The disconnect reset the card: a new session with a wrong key fails.
    EXPECT_FALSE(chip.secureMessagingActive());
    {
        PcscConnection pcsc(card.options().reader);
        ASSERT_EQ(pcsc.error(), "");
        const Transmit tx = pcsc.transmit();
        EXPECT_EQ(toHex(tx(fromHex("00A4040C07A0000002471001"))), "9000");
        EXPECT_FALSE(performBac(tx, "L898902C<369080619406237"));
        EXPECT_EQ(toHex(tx(fromHex("00B0000004"))), "6986");
        EXPECT_EQ(toHex(tx(fromHex("00A4020C020101"))), "6982");
    }
    EXPECT_GT(card.apduCount(), 100u);

    // A second card cannot go into the occupied slot.
    TestChip other(passportProfile({}, kMrzKey));
    VpcdCard intruder(other);
    EXPECT_FALSE(intruder.insert(error));
    EXPECT_NE(error.find("busy"), std::string::npos) << error;

    card.remove();
    EXPECT_FALSE(card.inserted());
}

}  // namespace
}  // namespace testchip
