// The PC/SC connector over pcsc-lite, with the test chip as a card in the
// virtual reader (pcscd + vpcd: scripts/chip-rig).
#include <gtest/gtest.h>

#include <algorithm>

#include "channel_support.h"
#include "chip_reading/access/uBACKeySource.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/access/uPaceProvider.h"
#include "chip_reading/reader/pcsc_connector.h"
#include "lds_fixtures.h"
#include "test_chip.h"
#include "vpcd_card.h"

using namespace sorvane;
using namespace channel_test;
namespace d = channel_test::appendix_d;

namespace {

const std::string kReader = testchip::VpcdOptions{}.reader;

struct Rig {
    std::map<uint16_t, Bytes> files = passportFiles(40000);
    testchip::TestChip chip{testchip::passportProfile(files, d::kKeyMrz)};
    testchip::VpcdCard card{chip};
    TPCSCConnector connector;
    std::vector<std::pair<int32_t, int64_t>> errors;

    // Puts the card in and connects to it through pcsc-lite.
    void plugIn()
    {
        const std::string problem = testchip::chipRigProblem(kReader);
        ASSERT_TRUE(problem.empty()) << problem;
        std::string error;
        ASSERT_TRUE(card.insert(error)) << error;
        connector.OnError = [this](int32_t kind, int64_t value) { errors.emplace_back(kind, value); };
        std::vector<std::string> announced;
        connector.OnReaderListChange = [&](const std::vector<std::string>& list) { announced = list; };
        connector.Init();
        EXPECT_EQ(connector.ReaderList(), announced);
        const auto& list = connector.ReaderList();
        const auto it = std::find(list.begin(), list.end(), kReader);
        ASSERT_NE(list.end(), it) << "no reader " << kReader;
        connector.UseReaderNum(static_cast<int32_t>(it - list.begin()));
        ASSERT_TRUE(connector.Connect());
        EXPECT_TRUE(connector.Connected());
        EXPECT_EQ("T=1", connector.AttrProtocol());
        EXPECT_FALSE(connector.AttrCardATR().empty());
    }
};

TTagError openBac(ChannelReader& reader, const std::string& key)
{
    TTagError error;
    reader.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, hex("A0000002471001")), error);
    if (error.isError()) return error;
    TAccessControlInfo info;
    TBacProvider bac(reader);
    bac.performBAC(TBacKeySource(key), info, error);
    return error;
}

}  // namespace

TEST(PcscAccess, ReadsAPassportOverBac)
{
    Rig rig;
    rig.plugIn();
    if (HasFatalFailure()) return;
    TScanSessionConfig config;
    ChannelReader reader(rig.connector, config);
    const TTagError opened = openBac(reader, d::kKeyMrz);
    ASSERT_TRUE(opened.isOK()) << opened.description();
    for (uint16_t fid : {0x011E, 0x0101, 0x0102}) {
        TTagError error;
        const TTLVByteArray data = reader.selectFileAndRead(fid, error, "file", true);
        EXPECT_TRUE(error.isOK()) << fid << " " << error.description();
        EXPECT_EQ(rig.files.at(fid), data) << fid;
    }
    EXPECT_EQ(40000u, rig.files.at(0x0102).size());
    EXPECT_TRUE(rig.errors.empty());
    rig.connector.Disconnect();
    EXPECT_FALSE(rig.connector.Connected());
}

TEST(PcscAccess, ReadsAPassportOverPace)
{
    // 3DES on prime256v1 and AES-256 on brainpoolP384r1, on a chip that
    // refuses BAC.
    for (const auto& [cipher, curve] : {std::pair<uint8_t, uint8_t>{1, 12}, {4, 16}}) {
        SCOPED_TRACE(std::to_string(cipher) + " " + std::to_string(curve));
        Rig rig;
        const testchip::PaceProtocol protocol{{0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x04, 0x02, cipher},
                                              curve};
        rig.chip.updateProfile([&](testchip::Profile& p) {
            p.pace = {protocol};
            p.masterFiles[0x011C] = testchip::lds::cardAccess(p.pace);
            p.applications[0].access = testchip::Access::Pace;
        });
        rig.plugIn();
        if (HasFatalFailure()) return;
        TScanSessionConfig config;
        ChannelReader reader(rig.connector, config);
        TTagError error;
        const TCardAccessFile cardAccess(reader.selectFileAndRead(0x011C, error, "EF.CardAccess", true));
        TAccessControlInfo info;
        TPaceProvider pace(&cardAccess, reader);
        ASSERT_NE(nullptr, pace.performPACE(TBacKeySource(d::kKeyMrz), info, error));
        ASSERT_TRUE(error.isOK()) << error.description();
        reader.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, hex("A0000002471001")), error);
        ASSERT_TRUE(error.isOK()) << error.description();
        for (uint16_t fid : {0x011E, 0x0101, 0x0102}) {
            const TTLVByteArray data = reader.selectFileAndRead(fid, error, "file", true);
            EXPECT_TRUE(error.isOK()) << fid << " " << error.description();
            EXPECT_EQ(rig.files.at(fid), data) << fid;
        }
        EXPECT_TRUE(rig.errors.empty());
    }
}

TEST(PcscAccess, AWrongKeyGivesNoContent)
{
    Rig rig;
    rig.plugIn();
    if (HasFatalFailure()) return;
    TScanSessionConfig config;
    ChannelReader reader(rig.connector, config);
    const TTagError opened = openBac(reader, "L898902C<369080619406237");
    EXPECT_EQ(tetResponseError, opened.error);
    EXPECT_EQ(nullptr, reader.secureMessaging());
    for (uint16_t fid : {0x011E, 0x0101, 0x0102}) {
        TTagError error;
        EXPECT_TRUE(reader.selectFileAndRead(fid, error, "file", true).empty()) << fid;
        EXPECT_TRUE(error.isError()) << fid;
    }
    // Nothing of the files crossed the wire.
    for (const testchip::Exchange& x : rig.chip.exchanges()) EXPECT_LE(x.response.size(), 10u);
}

TEST(PcscAccess, RefusesWhatItCannotSend)
{
    TPCSCConnector connector;
    std::vector<std::pair<int32_t, int64_t>> errors;
    connector.OnError = [&](int32_t kind, int64_t value) { errors.emplace_back(kind, value); };
    connector.UseReaderNum(5);
    EXPECT_EQ(-1, connector.UsedReaderNum());
    EXPECT_FALSE(connector.Connect());
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(kPcscErrorConnect, errors[0].first);
    // Over 260 bytes: not sent at all.
    const TCardAnswer tooLong = connector.SendPduToCard(Bytes(261, 0), std::nullopt);
    EXPECT_EQ(TCardFault::failed, tooLong.fault);
    EXPECT_TRUE(tooLong.bytes.empty());
    // Not connected: nothing is sent, and the answer says why there is no
    // connection (never a made-up status word).
    const TCardAnswer unconnected = connector.SendPduToCard(hex("0084000008"), std::nullopt);
    EXPECT_EQ(TCardFault::readerGone, unconnected.fault);
    EXPECT_EQ("no reader is chosen (SCARD_E_UNKNOWN_READER)", unconnected.cause);
    EXPECT_TRUE(unconnected.bytes.empty());
    EXPECT_EQ(0u, connector.transmitCount());
}
