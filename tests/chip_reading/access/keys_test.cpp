// Access keys, the access-control record, key derivation and the MACs.
#include <gtest/gtest.h>

#include "channel_support.h"
#include "chip_reading/access/sm_cipher.h"
#include "chip_reading/access/uBAPKeySource.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/access/uMac.h"

using namespace sorvane;
using namespace channel_test;

// Both key sources hand back the key MRZ text unchanged as bytes, and both name their algorithm
// "BAC", so the two types give the same key for the same text; an empty text gives an empty key
// and no error.
TEST(KeySource, BacAndBapKeysAreTheKeyMrzBytes)
{
    const TBacKeySource bac(appendix_d::kKeyMrz);
    const TBAPKeySource bap(appendix_d::kKeyMrz);
    EXPECT_EQ(TAccessKey(appendix_d::kKeyMrz.begin(), appendix_d::kKeyMrz.end()), bac.asBytes());
    EXPECT_EQ(bac.getKey(), bap.getKey());
    EXPECT_EQ("BAC", bac.getAlgo());
    EXPECT_EQ("BAC", bap.getAlgo());
    EXPECT_TRUE(TBacKeySource("").getKey().empty());
}

TEST(AccessControlInfo, UpdatesAndDumps)
{
    // Each case replays its update calls on a freshly reset record, then checks which method the
    // record says was used and its full dump text.
    struct Case {
        std::vector<std::pair<TAccessControlMethod, bool>> updates;  // (method, did); has is always true
        TAccessControlMethod used;
        const char* dump;
    };
    const auto M = [](TAccessControlMethod m, bool did) { return std::make_pair(m, did); };
    using A = TAccessControlMethod;
    // Each dump line reads "name: has : did". "Method" prints usedMethod as a number: 0 for
    // UNKNOWN, 3 for PACE, 4 for BAP. The fourth row shows that a later update with did false
    // (BAC) leaves usedMethod at the last method that succeeded (PACE); the second row shows that
    // one with did false alone leaves it UNKNOWN.
    const Case cases[] = {
        {{},
         A::UNKNOWN,
         "Method: 0\r\n  PLAIN: No : No\r\n  BAC: No : No\r\n  PACE: No : No\r\n  BAP: No : No\r\n"},
        {{M(A::BAC, false)},
         A::UNKNOWN,
         "Method: 0\r\n  PLAIN: No : No\r\n  BAC: Yes : No\r\n  PACE: No : No\r\n  BAP: No : No\r\n"},
        {{M(A::PLAIN, true), M(A::PACE, true)},
         A::PACE,
         "Method: 3\r\n  PLAIN: Yes : Yes\r\n  BAC: No : No\r\n  PACE: Yes : Yes\r\n  BAP: No : No\r\n"},
        {{M(A::PACE, true), M(A::BAC, false)},
         A::PACE,
         "Method: 3\r\n  PLAIN: No : No\r\n  BAC: Yes : No\r\n  PACE: Yes : Yes\r\n  BAP: No : No\r\n"},
        {{M(A::BAP, true)},
         A::BAP,
         "Method: 4\r\n  PLAIN: No : No\r\n  BAC: No : No\r\n  PACE: No : No\r\n  BAP: Yes : Yes\r\n"},
    };
    for (const Case& c : cases) {
        TAccessControlInfo info;
        // The BAC update before reset() makes each case also check that reset clears earlier
        // state, so an empty update list must dump exactly like the first row.
        info.updateBAC(true, true);
        info.reset();
        for (const auto& [method, did] : c.updates) {
            if (method == A::PLAIN) info.updatePlain(true, did);
            if (method == A::BAC) info.updateBAC(true, did);
            if (method == A::PACE) info.updatePace(true, did);
            if (method == A::BAP) info.updateBAP(true, did);
        }
        EXPECT_EQ(c.used, info.usedMethod);
        EXPECT_EQ(c.dump, info.dump());
    }
    // Each method has a long text and a short text, and UNKNOWN uses "Unknown" for both.
    const std::tuple<A, const char*, const char*> texts[] = {
        {A::UNKNOWN, "Unknown", "Unknown"},
        {A::PLAIN, "Plain, no protection", "Plain"},
        {A::BAC, "Basic Access Control", "BAC"},
        {A::PACE, "Password Authenticated Connection Establishment", "PACE"},
        {A::BAP, "Basic Access Protection", "BAP"},
    };
    for (const auto& [m, text, shortText] : texts) {
        EXPECT_EQ(text, accessMethodText(m));
        EXPECT_EQ(shortText, accessMethodShortText(m));
    }
}

TEST(BacKeys, DeriveTheWorkedExampleKeys)
{
    const struct {
        const char* seed;
        uint32_t counter;
        const char* key;
    } cases[] = {
        {"239AB9CB282DAF66231DC5A4DF6BFBAE", 1, "AB94FDECF2674FDFB9B391F85D7F76F27F2F4A9D"},
        {"239AB9CB282DAF66231DC5A4DF6BFBAE", 2, "7962D9ECE03D1ACD4C76089DCE131543814EA70A"},
        {"0036D272F5C350ACAC50C3F572D23600", 1, "979EC13B1CBFE9DCD01AB0FED307EAE5C259FC04"},
        {"0036D272F5C350ACAC50C3F572D23600", 2, "F1CB1F1FB5ADF208806B89DC579DC1F81D28A2AB"},
        // Only the first 16 seed bytes count (the 20-byte SHA-1 of the MRZ).
        {"239AB9CB282DAF66231DC5A4DF6BFBAEDF477565", 1, "AB94FDECF2674FDFB9B391F85D7F76F27F2F4A9D"},
    };
    // Counter 1 and counter 2 give different keys from one seed. The fifth row gives a 20-byte
    // seed and expects the same key as the 16-byte seed of the first row, so bytes past the
    // sixteenth play no part.
    for (const auto& c : cases) EXPECT_EQ(c.key, toHex(TBacProvider::deriveBacKey(hex(c.seed), c.counter)));
}

TEST(BacKeys, EncryptAndMacTheWorkedExample)
{
    // kEnc and kMac are the first 16 bytes of the counter-1 and counter-2 keys derived in the test
    // above from seed 239AB9CB...: AB94FDEC...F2 and 7962D9EC...43.
    const Bytes kEnc = hex("AB94FDECF2674FDFB9B391F85D7F76F2");
    const Bytes kMac = hex("7962D9ECE03D1ACD4C76089DCE131543");
    // The 32-byte input is four 8-byte DES blocks, so the ciphertext is 32 bytes too (64 hex
    // digits), and Des3Dec on it has to give s back.
    const Bytes s = hex("781723860C06C2264608F919887022120B795240CB7049B01C19B33E32804F0B");
    const Bytes e = TBacProvider::Des3Enc(s, kEnc);
    EXPECT_EQ("72C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F2", toHex(e));
    EXPECT_EQ(toHex(s), toHex(TBacProvider::Des3Dec(e, kEnc)));
    // DesMAC over the 32-byte ciphertext gives one 8-byte block.
    EXPECT_EQ("5F1448EEA8AD90A7", toHex(TBacProvider::DesMAC(kMac, e)));
    // The MAC of the protected SELECT of the secure-messaging example.
    EXPECT_EQ("BF8B92D635FF24F8",
              toHex(smMacDes(hex(appendix_d::kKsMac),
                             hex("887022120C06C2270CA4020C800000008709016375432908C044F6"))));
}

TEST(RetailMac, TakesMessagesOfAnyLength)
{
    // Algorithm 3 is single-DES CBC under K1 up to the last block, then that
    // block under two-key 3DES.
    const Bytes key = hex("7962D9ECE03D1ACD4C76089DCE131543");
    // 0 bytes pads to a single block, so the CBC part is skipped; 7 bytes pads to exactly 8; 8
    // bytes gains a whole padding block, making two; 255, 256 and 600 cover long, multi-block
    // messages.
    for (std::size_t len : {0u, 7u, 8u, 255u, 256u, 600u}) {
        Bytes msg(len);
        // i * 13 is cut to its low byte, so the bytes repeat every 256 positions but stay varied
        // inside each block.
        for (std::size_t i = 0; i < len; ++i) msg[i] = static_cast<uint8_t>(i * 13);
        const Bytes padded = smPad(msg, 8);
        // Putting K1 in both halves makes the two-key 3DES of des3Cbc the same as single DES under
        // K1: encrypt, decrypt and encrypt again under one key cancel to a single encryption.
        Bytes k1k1(key.begin(), key.begin() + 8);
        k1k1.insert(k1k1.end(), key.begin(), key.begin() + 8);
        // The chaining value starts at zero, which is what the last block is XORed with when the
        // padded message is only one block long.
        Bytes h(8, 0);
        if (padded.size() > 8) {
            // All blocks but the last go through CBC; only the final cipher block is kept as the
            // chaining value.
            const Bytes cbc = des3Cbc(k1k1, std::span(padded).first(padded.size() - 8), true);
            h.assign(cbc.end() - 8, cbc.end());
        }
        for (int i = 0; i < 8; ++i) h[i] ^= padded[padded.size() - 8 + i];
        EXPECT_EQ(toHex(des3Cbc(key, h, true)), toHex(TBacProvider::DesMAC(key, msg))) << len;
    }
}

TEST(Mac, PadsAndSelectsTheAlgorithm)
{
    const struct {
        const char* data;
        std::size_t block;
        const char* padded;
    } pads[] = {
        {"010203", 8, "0102038000000000"},
        {"01020304050607", 8, "0102030405060780"},
        {"0102030405060708", 8, "01020304050607088000000000000000"},
        {"", 16, "80000000000000000000000000000000"},
    };
    // Padding always adds 0x80 and then zeros up to the block size, even when the data already
    // fills a whole block: 8 bytes become 16. Empty data with a block of 16 becomes 0x80 and
    // fifteen zero bytes.
    for (const auto& p : pads) EXPECT_EQ(p.padded, toHex(smPad(hex(p.data), p.block)));
    // The first argument picks the MAC: 0 gives an 8-byte DES MAC and 1 gives AES-CMAC (next
    // test); 2 gives an empty result here, as does AES with a 20-byte key, which is not an AES key
    // length.
    EXPECT_TRUE(smMac(2, hex("2B7E151628AED2A6ABF7158809CF4F3C"), hex("00")).empty());
    EXPECT_TRUE(smMacAes(Bytes(20, 1), hex("00")).empty());
    EXPECT_EQ(8u, smMac(0, hex(appendix_d::kKsMac), hex("00")).size());
}

TEST(Mac, AesCmacMatchesTheStandardVectors)
{
    const struct {
        const char* key;
        const char* msg;
        const char* mac;
    } cases[] = {
        {"2B7E151628AED2A6ABF7158809CF4F3C", "", "BB1D6929E95937287FA37D129B756746"},
        {"2B7E151628AED2A6ABF7158809CF4F3C", "6BC1BEE22E409F96E93D7E117393172A",
         "070A16B46B4D4144F79BDD9DD04A287C"},
        {"8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B", "", "D17DDF46ADAACDE531CAC483DE7A9367"},
        {"8E73B0F7DA0E6452C810F32B809079E562F8EAD2522C6B7B", "6BC1BEE22E409F96E93D7E117393172A",
         "9E99A7BF31E710900662F65E617C5184"},
        {"603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4", "",
         "028962F61B7BF89EFC6B551F4667D983"},
        {"603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4",
         "6BC1BEE22E409F96E93D7E117393172A", "28A7023F452E8F82BD4BF28D8C37C35C"},
    };
    // The rows use 16-, 24- and 32-byte keys, each with an empty message and with one full 16-byte
    // block.
    for (const auto& c : cases) EXPECT_EQ(c.mac, toHex(smMac(1, hex(c.key), hex(c.msg))));
}

TEST(Counter, IncrementsBigEndianAndWraps)
{
    const std::pair<const char*, const char*> cases[] = {
        {"887022120C06C226", "887022120C06C227"},
        {"00000000000000FF", "0000000000000100"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000"},
    };
    for (const auto& [before, after] : cases) {
        Bytes ssc = hex(before);
        // IncSSC adds one in place, with the last byte lowest: FF carries into the byte before it,
        // and eight FF bytes wrap round to all zeros with no error.
        TBacProvider::IncSSC(ssc);
        EXPECT_EQ(after, toHex(ssc));
    }
}
