// The chip's own PACE primitives against published values: AES-CMAC
// (NIST SP 800-38B / RFC 4493) and the PACE key derivation of ICAO Doc
// 9303-11 Appendix G.1; and the chip's refusals of a wrong MSE:Set AT.
#include "test_chip.h"

#include <gtest/gtest.h>

namespace testchip {
namespace {

TEST(TestChipPace, AesCmacMatchesThePublishedVectors)
{
    const std::string block = "6BC1BEE22E409F96E93D7E117393172A";
    struct Case {
        std::string key, message, mac;
    };
    const std::vector<Case> cases = {
        {"2B7E151628AED2A6ABF7158809CF4F3C", "", "BB1D6929E95937287FA37D129B756746"},
        {"2B7E151628AED2A6ABF7158809CF4F3C", block, "070A16B46B4D4144F79BDD9DD04A287C"},
        {"8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B", "", "D17DDF46ADAACDE531CAC483DE7A9367"},
        {"8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B", block, "9E99A7BF31E710900662F65E617C5184"},
        {"603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", "",
         "028962F61B7BF89EFC6B551F4667D983"},
        {"603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", block,
         "28A7023F452E8F82BD4BF28D8C37C35C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mac, toHex(crypto::aesCmac(fromHex(c.key), fromHex(c.message))))
            << c.key << " " << c.message;
}

TEST(TestChipPace, KeyDerivationOfTheWorkedExample)
{
    const std::string mrz = "T22000129364081251010318";
    const Bytes password = crypto::sha1(Bytes(mrz.begin(), mrz.end()));
    EXPECT_EQ("89DED1B26624EC1E634C1989302849DD", toHex(paceKey(password, 2, 3)));
    const Bytes k = fromHex("28768D20701247DAE81804C9E780EDE582A9996DB4A315020B2733197DB84925");
    EXPECT_EQ("F5F0E35C0D7161EE6724EE513A0D9A7F", toHex(paceKey(k, 2, 1)));
    EXPECT_EQ("FE251C7858B356B24514B3BD5F4297D1", toHex(paceKey(k, 2, 2)));
    // 3DES takes K1 || K2 of the SHA-1 digest; AES-192/256 a SHA-256 digest.
    EXPECT_EQ(toHex(paceKey(k, 2, 1)), toHex(paceKey(k, 1, 1)));
    const Bytes k256 = paceKey(k, 4, 1);
    ASSERT_EQ(32u, k256.size());
    EXPECT_EQ(toHex(Bytes(k256.begin(), k256.begin() + 24)), toHex(paceKey(k, 3, 1)));
}

TEST(TestChipPace, RefusesAProtocolItDidNotAnnounce)
{
    Profile p = passportProfile({}, "T22000129364081251010318");
    p.pace = {{fromHex("04007F00070202040202"), 13}};
    TestChip chip(p);
    struct Case {
        std::string command;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"0022C1A412800A04007F0007020204020283010184010D", "9000"},  // as announced
        {"0022C1A412800A04007F0007020204020283010184010C", "6A80"},  // another curve
        {"0022C1A412800A04007F0007020204020383010184010D", "6A80"},  // another cipher
        {"0022C1A412800A04007F0007020204020283010284010D", "6A80"},  // the CAN
        {"0022C1A40F800A04007F00070202040202830101", "6A80"},        // no parameter id
        {"0022C1A312800A04007F0007020204020283010184010D", "6A86"},
        {"10860000027C0000", "6985"},  // no protocol set
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer, toHex(chip.process(fromHex(c.command)))) << c.command;
        chip.reset();
    }
}

}  // namespace
}  // namespace testchip
