// BAC and BAP over a scripted card that answers with the worked example.
#include <gtest/gtest.h>

#include "channel_support.h"
#include "chip_reading/access/uBAPKeySource.h"
#include "chip_reading/access/uBAPProvider.h"
#include "chip_reading/access/uBacProvider.h"

using namespace sorvane;
using namespace channel_test;
namespace d = channel_test::appendix_d;

namespace {

// The chip's EXTERNAL AUTHENTICATE answer with R = RND.ICC || rndIfd || K.ICC
// under the worked example's basic keys.
std::string chipAnswer(const std::string& rndIfd)
{
    // The worked example's basic keys. R is encrypted with Des3Enc, the ciphertext gets a DesMAC
    // tag and the 9000 status word is appended.
    const Bytes kEnc = hex("AB94FDECF2674FDFB9B391F85D7F76F2");
    const Bytes kMac = hex("7962D9ECE03D1ACD4C76089DCE131543");
    const Bytes r = hex(d::kRndIcc + rndIfd + "0B4F80323EB3191CB04970CB4052790B");
    const Bytes e = TBacProvider::Des3Enc(r, kEnc);
    return toHex(e) + toHex(TBacProvider::DesMAC(kMac, e)) + "9000";
}

// One BAC or BAP attempt over a scripted card. config and card are declared before reader because
// reader is built from both.
struct BacRun {
    TScanSessionConfig config;
    ScriptedTransport card;
    ChannelReader reader{card, config};
    TAccessControlInfo info;
    TTagError error;
    std::string log;

    TSMProvider* run(bool bap = false)
    {
        // The fixed random source supplies RND.IFD and then K.IFD, so the derived session keys
        // equal the worked example's.
        reader.setRandomSource(fixedRandom(hex(d::kRndIfd + d::kKIfd)));
        // Collects every log line so the test can search the whole log for secrets.
        reader.OnLogMessage = [this](const std::string& l, const std::string& s, const std::string& data) {
            log += l + s + data + "\n";
        };
        if (bap) {
            // BAP goes through the same steps as BAC and differs only in provider and key source.
            // The returned provider is the one the reader then holds.
            TBAPProvider provider(reader);
            return provider.performBAC(TBAPKeySource(d::kKeyMrz), info, error);
        }
        TBacProvider provider(reader);
        return provider.performBAC(TBacKeySource(d::kKeyMrz), info, error);
    }
};

}  // namespace

TEST(Bac, RunsTheWorkedExample)
{
    // Both protocols must derive the same keys, SSC and algorithm.
    for (bool bap : {false, true}) {
        BacRun run;
        run.config.setBool(csLogReading, true);
        run.config.setBool(csLogAPDUs, true);
        run.card.add(d::kGetChallenge, d::kRndIcc + "9000");
        run.card.add(d::kExternalAuth, d::kExternalAuthAnswer);
        TSMProvider* sm = run.run(bap);
        ASSERT_NE(nullptr, sm) << bap;
        EXPECT_EQ(sm, run.reader.secureMessaging());
        EXPECT_TRUE(run.error.isOK()) << run.error.description();
        // ksenc holds 20 bytes, and only the first 16 are the example's key.
        EXPECT_EQ(d::kKsEnc, toHex(std::span(sm->ksenc).first(16)));
        EXPECT_EQ(d::kKsMac, toHex(std::span(sm->ksmac).first(16)));
        EXPECT_EQ(20u, sm->ksenc.size());
        EXPECT_EQ(d::kSsc, toHex(sm->ssc));
        EXPECT_EQ(smaDES, sm->usealgo);
        // The record is the caller's to update.
        EXPECT_EQ(TAccessControlMethod::UNKNOWN, run.info.usedMethod);
        // Neither the key text nor any key, seed or key share reaches the log.
        for (const char* secret : {"L898902C", "239ab9cb", "ab94fdec", "7962d9ec", "0b795240", "0b4f8032",
                                   "0036d272", "979ec13b", "f1cb1f1f"})
            EXPECT_EQ(std::string::npos, run.log.find(secret)) << secret;
        EXPECT_NE(std::string::npos, run.log.find("start BAC"));
    }
}

TEST(Bac, FailuresInstallNothing)
{
    struct Case {
        const char* what;
        std::string challengeAnswer;
        // Where it is empty, no answer is scripted, so card.left() reaching zero also shows
        // EXTERNAL AUTHENTICATE went unanswered.
        std::string authAnswer;  // empty: EXTERNAL AUTHENTICATE must not be sent
        TTagErrorType error;
        // p1 and p2 hold the card's status word bytes, or -1 when the failure is not a status
        // word.
        int32_t p1, p2;
    };
    std::string flipped = d::kExternalAuthAnswer;
    flipped[70] = flipped[70] == '0' ? '1' : '0';  // a byte of the MAC
    const Case cases[] = {
        {"a flipped MAC byte", d::kRndIcc + "9000", flipped, tetInvalidResponseMac, -1, -1},
        {"69 82 to EXTERNAL AUTHENTICATE", d::kRndIcc + "9000", "6982", tetResponseError, 0x69, 0x82},
        {"67 00 to GET CHALLENGE", "6700", "", tetResponseError, 0x67, 0x00},
        {"an answer without the sent challenge", d::kRndIcc + "9000", chipAnswer("0000000000000000"),
         tetBacFailed, -1, -1},
        {"an answer of 39 bytes", d::kRndIcc + "9000", d::kExternalAuthAnswer.substr(0, 78) + "9000",
         tetInvalidResponse, -1, -1},
        {"an answer of no bytes", d::kRndIcc + "9000", "9000", tetInvalidResponse, -1, -1},
    };
    for (const Case& c : cases) {
        BacRun run;
        run.card.add(d::kGetChallenge, c.challengeAnswer);
        if (!c.authAnswer.empty()) run.card.add(d::kExternalAuth, c.authAnswer);
        EXPECT_EQ(nullptr, run.run()) << c.what;
        EXPECT_EQ(nullptr, run.reader.secureMessaging()) << c.what;
        EXPECT_EQ(c.error, run.error.error) << c.what;
        EXPECT_EQ(c.p1, run.error.p1) << c.what;
        EXPECT_EQ(c.p2, run.error.p2) << c.what;
        // Every scripted answer must have been consumed.
        EXPECT_EQ(0u, run.card.left()) << c.what;
    }
}

// A four-byte challenge. The second sent command, decrypted past its 5-byte header, shows the
// RND.ICC slot after rndIfd holding those four bytes followed by zeros.
TEST(Bac, AShortChallengeLeavesZerosAndFails)
{
    BacRun run;
    run.card.add(d::kGetChallenge, "4608F9199000");
    run.card.add("", d::kExternalAuthAnswer);
    EXPECT_EQ(nullptr, run.run());
    EXPECT_EQ(tetBacFailed, run.error.error);
    // The command carried S with RND.ICC 4608F91900000000.
    ASSERT_EQ(2u, run.card.sent().size());
    const Bytes sent = hex(run.card.sent()[1]);
    const Bytes s =
        TBacProvider::Des3Dec(std::span(sent).subspan(5, 32), hex("AB94FDECF2674FDFB9B391F85D7F76F2"));
    EXPECT_EQ("4608F91900000000", toHex(std::span(s).subspan(8, 8)));
}

TEST(Bac, ANewAttemptReplacesTheProviderInForce)
{
    BacRun run;
    // A provider with fixed keys is installed before the attempt, so the first command goes out
    // protected.
    run.reader.setNewSecMessager(
        std::make_unique<TSMProvider>(Bytes(16, 1), Bytes(16, 2), Bytes(8, 0), smaDES));
    // Under the old provider the commands go protected; the chip refuses them.
    run.card.add("", "6982");
    EXPECT_NE(nullptr, run.run());
    EXPECT_EQ(tetNotImplemented, run.error.error);
}
