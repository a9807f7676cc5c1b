// The chip's side of BAC and secure messaging against the published worked
// example of ICAO Doc 9303-11 (Appendix D), and its answers to a wrong key.
#include "sm_terminal.h"
#include "test_chip.h"

#include <gtest/gtest.h>

namespace testchip {
namespace {

const std::string kMrzKey = "L898902C<369080619406236";
const Bytes kEfCom = fromHex("60145F0104303130365F36063034303030305C026175");

Profile workedExample(Profile p)
{
    p.rndIcc = fromHex("4608F91988702212");
    p.kIcc = fromHex("0B4F80323EB3191CB04970CB4052790B");
    return p;
}

std::string hexOf(const Bytes& b)
{
    return toHex(b);
}

TEST(TestChipBac, BasicAccessKeysFromTheMrzKey)
{
    const SessionKeys k = basicAccessKeys(kMrzKey);
    EXPECT_EQ(hexOf(k.ksEnc), "AB94FDECF2674FDFB9B391F85D7F76F2");
    EXPECT_EQ(hexOf(k.ksMac), "7962D9ECE03D1ACD4C76089DCE131543");
}

// The whole published exchange, byte for byte, for the passport (BAC) and the
// licence (BAP: the same protocol in the licence application).
TEST(TestChipBac, WorkedExampleFromTheChipsSide)
{
    struct Case {
        const char* name;
        Profile profile;
        Bytes aid;
    };
    const Case cases[] = {
        {"passport", workedExample(passportProfile({{0x011E, kEfCom}}, kMrzKey)), kIcaoAid},
        {"licence", workedExample(licenceProfile({{0x011E, kEfCom}}, kMrzKey)), kEuLicenceAid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestChip chip(c.profile);
        Bytes select{0x00, 0xA4, 0x04, 0x0C, static_cast<uint8_t>(c.aid.size())};
        select.insert(select.end(), c.aid.begin(), c.aid.end());
        EXPECT_EQ(hexOf(chip.process(select)), "9000");

        EXPECT_EQ(hexOf(chip.process(fromHex("0084000008"))), "4608F919887022129000");
        EXPECT_EQ(
            hexOf(chip.process(fromHex("0082000028"
                                       "72C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F2"
                                       "5F1448EEA8AD90A728"))),
            "46B9342A41396CD7386BF5803104D7CEDC122B9132139BAF2EEDC94EE178534F2F2D235D074D7449"
            "9000");
        const auto keys = chip.sessionKeys();
        ASSERT_TRUE(keys);
        EXPECT_EQ(hexOf(keys->ksEnc), "979EC13B1CBFE9DCD01AB0FED307EAE5");
        EXPECT_EQ(hexOf(keys->ksMac), "F1CB1F1FB5ADF208806B89DC579DC1F8");
        EXPECT_EQ(hexOf(keys->ssc), "887022120C06C226");

        // The three protected exchanges that read EF.COM: 4 bytes, then 18.
        EXPECT_EQ(hexOf(chip.process(fromHex("0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800"))),
                  "990290008E08FA855A5D4C50A8ED9000");
        EXPECT_EQ(hexOf(*chip.currentSsc()), "887022120C06C228");
        EXPECT_EQ(hexOf(chip.process(fromHex("0CB000000D9701048E08ED6705417E96BA5500"))),
                  "8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000");
        EXPECT_EQ(hexOf(chip.process(fromHex("0CB000040D9701128E082EA28A70F3C7B53500"))),
                  "871901FB9235F4E4037F2327DCC8964F1F9B8C30F42C8E2FFF224A990290008E08C8B2787EAEA07D74"
                  "9000");
        EXPECT_EQ(hexOf(*chip.currentSsc()), "887022120C06C22C");
        // What the chip understood: SELECT 01 1E, READ 4 at 0, READ 18 at 4.
        const auto ex = chip.exchanges();
        ASSERT_EQ(ex.size(), 6u);
        EXPECT_EQ(hexOf(ex[3].plain->data), "011E");
        EXPECT_EQ(ex[5].plain->p2, 0x04);
        EXPECT_EQ(*ex[5].plain->ne, 0x12u);
    }
}

// A terminal with the wrong key, or one that skips steps, gets no session.
TEST(TestChipBac, RefusesWhatDoesNotCheckOut)
{
    const Bytes goodAuth = fromHex(
        "008200002872C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F25F1448EEA8AD90A728");
    struct Case {
        const char* name;
        std::string mrzKey;
        std::vector<Bytes> commands;  // after selecting the application
        std::string lastResponse;
    };
    Bytes flippedCryptogram = goodAuth;
    flippedCryptogram[7] ^= 0x01;
    const Case cases[] = {
        {"wrong MRZ key", "L898902C<369080619406237", {fromHex("0084000008"), goodAuth}, "6300"},
        {"no challenge first", kMrzKey, {goodAuth}, "6985"},
        {"challenge used up", kMrzKey, {fromHex("0084000008"), flippedCryptogram, goodAuth}, "6985"},
        {"short answer data", kMrzKey, {fromHex("0084000008"), fromHex("00820000020102")}, "6700"},
        {"challenge of 4", kMrzKey, {fromHex("0084000004")}, "6700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestChip chip(workedExample(passportProfile({{0x011E, kEfCom}}, c.mrzKey)));
        chip.process(fromHex("00A4040C07A0000002471001"));
        Bytes last;
        for (const Bytes& cmd : c.commands) last = chip.process(cmd);
        EXPECT_EQ(hexOf(last), c.lastResponse);
        EXPECT_FALSE(chip.secureMessagingActive());
        EXPECT_EQ(hexOf(chip.process(fromHex("00B09E0004"))), "6982");
    }
}

// Random challenges and keys: a terminal of its own reaches the files.
TEST(TestChipBac, FreshSessionsReadTheFiles)
{
    TestChip chip(passportProfile({{0x011E, kEfCom}}, kMrzKey));
    const Transmit tx = transmitTo(chip);
    tx(fromHex("00A4040C07A0000002471001"));
    for (int session = 0; session < 2; ++session) {
        auto terminal = performBac(tx, kMrzKey);
        ASSERT_TRUE(terminal);
        EXPECT_EQ(chip.sessionKeys()->ssc, terminal->ssc());
        const FileRead r = readFile(tx, &*terminal, 0x011E, kEfCom.size());
        EXPECT_EQ(r.sw, 0x9000);
        EXPECT_EQ(r.content, kEfCom);
    }
}

}  // namespace
}  // namespace testchip
