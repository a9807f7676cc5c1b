// The chip's own PACE primitives against published values: AES-CMAC
// (NIST SP 800-38B / RFC 4493) and the PACE key derivation of ICAO Doc
// 9303-11 Appendix G.1; the suite each PACE protocol runs on; and the chip's
// refusals of a wrong MSE:Set AT.
#include "test_chip.h"
#include "test_chip_suites.h"

#include <gtest/gtest.h>

namespace testchip {
namespace {

TEST(TestChipPace, AesCmacMatchesThePublishedVectors)
{
    const std::string block = "6BC1BEE22E409F96E93D7E117393172A";
    struct Case {
        const suites::Suite& suite;
        std::string key, message, mac;
    };
    const std::vector<Case> cases = {
        {suites::kAes128, "2B7E151628AED2A6ABF7158809CF4F3C", "", "BB1D6929E95937287FA37D129B756746"},
        {suites::kAes128, "2B7E151628AED2A6ABF7158809CF4F3C", block, "070A16B46B4D4144F79BDD9DD04A287C"},
        {suites::kAes192, "8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B", "",
         "D17DDF46ADAACDE531CAC483DE7A9367"},
        {suites::kAes192, "8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B", block,
         "9E99A7BF31E710900662F65E617C5184"},
        {suites::kAes256, "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", "",
         "028962F61B7BF89EFC6B551F4667D983"},
        {suites::kAes256, "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", block,
         "28A7023F452E8F82BD4BF28D8C37C35C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mac, toHex(crypto::cmac(c.suite.cbcCipher, fromHex(c.key), fromHex(c.message))))
            << c.key << " " << c.message;
}

TEST(TestChipPace, KeyDerivationOfTheWorkedExample)
{
    const std::string mrz = "T22000129364081251010318";
    const Bytes password = crypto::sha1(Bytes(mrz.begin(), mrz.end()));
    EXPECT_EQ("89DED1B26624EC1E634C1989302849DD", toHex(suites::deriveKey(suites::kAes128, password, 3)));
    const Bytes k = fromHex("28768D20701247DAE81804C9E780EDE582A9996DB4A315020B2733197DB84925");
    EXPECT_EQ("F5F0E35C0D7161EE6724EE513A0D9A7F", toHex(suites::deriveKey(suites::kAes128, k, 1)));
    EXPECT_EQ("FE251C7858B356B24514B3BD5F4297D1", toHex(suites::deriveKey(suites::kAes128, k, 2)));
    // 3DES takes K1 || K2 of the SHA-1 digest; AES-192/256 a SHA-256 digest.
    EXPECT_EQ(toHex(suites::deriveKey(suites::kAes128, k, 1)), toHex(suites::deriveKey(suites::kDes3, k, 1)));
    const Bytes k256 = suites::deriveKey(suites::kAes256, k, 1);
    ASSERT_EQ(32u, k256.size());
    EXPECT_EQ(toHex(Bytes(k256.begin(), k256.begin() + 24)), toHex(suites::deriveKey(suites::kAes192, k, 1)));
}

// The suite of each protocol, as the standard's list of PACE identifiers
// names it: the last arc is the cipher (1 3DES, 2 to 4 AES-128/192/256), the
// one before it the key agreement and mapping (1 DH-GM, 2 ECDH-GM, 3 DH-IM,
// 4 ECDH-IM, 6 ECDH-CAM, which has no 3DES form).
TEST(TestChipPace, EachProtocolRunsOnTheSuiteItsIdentifierNames)
{
    // What each of the four suites must be.
    struct Expected {
        const char* cipher;
        std::size_t keyBytes;
        const char* kdfDigest;
        suites::Mac mac;
        suites::Iv iv;
        std::size_t counterBytes;
    };
    using suites::Iv;
    using suites::Mac;
    const Expected des3{"DES-EDE-CBC", 16, "SHA1", Mac::Retail, Iv::Zero, 8};
    const Expected aes128{"AES-128-CBC", 16, "SHA1", Mac::Cmac, Iv::EncryptedCounter, 16};
    const Expected aes192{"AES-192-CBC", 24, "SHA256", Mac::Cmac, Iv::EncryptedCounter, 16};
    const Expected aes256{"AES-256-CBC", 32, "SHA256", Mac::Cmac, Iv::EncryptedCounter, 16};
    struct Case {
        std::string oid;  // DER content
        const char* name;
        const Expected& suite;
    };
    const std::vector<Case> cases = {
        {"04007F00070202040201", "id-PACE-ECDH-GM-3DES-CBC-CBC", des3},
        {"04007F00070202040202", "id-PACE-ECDH-GM-AES-CBC-CMAC-128", aes128},
        {"04007F00070202040203", "id-PACE-ECDH-GM-AES-CBC-CMAC-192", aes192},
        {"04007F00070202040204", "id-PACE-ECDH-GM-AES-CBC-CMAC-256", aes256},
        {"04007F00070202040101", "id-PACE-DH-GM-3DES-CBC-CBC", des3},
        {"04007F00070202040304", "id-PACE-DH-IM-AES-CBC-CMAC-256", aes256},
        {"04007F00070202040401", "id-PACE-ECDH-IM-3DES-CBC-CBC", des3},
        {"04007F00070202040602", "id-PACE-ECDH-CAM-AES-CBC-CMAC-128", aes128},
        {"04007F00070202040604", "id-PACE-ECDH-CAM-AES-CBC-CMAC-256", aes256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const suites::PaceProtocol* p = suites::paceProtocol(fromHex(c.oid));
        ASSERT_NE(nullptr, p);
        EXPECT_STREQ(c.name, p->name);
        EXPECT_STREQ(c.suite.cipher, p->suite->cbcCipher);
        EXPECT_EQ(c.suite.keyBytes, p->suite->keyBytes);
        EXPECT_STREQ(c.suite.kdfDigest, p->suite->kdfDigest);
        EXPECT_EQ(c.suite.mac, p->suite->mac);
        EXPECT_EQ(c.suite.iv, p->suite->iv);
        EXPECT_EQ(c.suite.counterBytes, p->suite->counterBytes);
    }
    // No 3DES with the chip-authentication mapping, no fifth cipher, no
    // mapping 5, nothing outside the PACE arc.
    for (const char* none : {"04007F00070202040601", "04007F00070202040205", "04007F00070202040502",
                             "04007F00070202030202", "04007F000702020402"})
        EXPECT_EQ(nullptr, suites::paceProtocol(fromHex(none))) << none;
}

// The chip runs what its table holds and it implements: even announced, a
// protocol the standard does not name, or one with a mapping the chip does
// not run, is refused.
TEST(TestChipPace, RefusesAnAnnouncedProtocolOutsideTheTable)
{
    for (const char* oid : {"04007F00070202040601",   // chip-authentication mapping with 3DES
                            "04007F00070202040205",   // a fifth cipher
                            "04007F00070202040402",   // the integrated mapping
                            "04007F00070202040102"})  // finite-field Diffie-Hellman
    {
        Profile p = passportProfile({}, "T22000129364081251010318");
        p.pace = {{fromHex(oid), 13}};
        TestChip chip(p);
        EXPECT_EQ("6A80", toHex(chip.process(fromHex(std::string("0022C1A412800A") + oid + "83010184010D"))))
            << oid;
    }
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
