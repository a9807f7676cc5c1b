// PACE and the secure messaging it opens, against the test chip plugged in
// directly: the worked example replayed by both sides, every standardized
// curve with every cipher, the chip-authentication mapping, and failures.
#include <gtest/gtest.h>

#include "channel_support.h"
#include "chip_reading/access/uBACKeySource.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/access/uPaceProvider.h"
#include "lds_fixtures.h"
#include "test_chip.h"

using namespace sorvane;
using namespace channel_test;

namespace {

// passportProfile is given this same text, so PACE run with it agrees with the chip; the failure
// test changes only its last digit to get a wrong password.
const std::string kKeyMrz = "T22000129364081251010318";

// The first eight bytes stay fixed; the last two are the arcs the tests vary: 2 for generic
// mapping and 6 for the chip-authentication mapping test, with cipher arcs 1 to 4 matched to
// algorithms in the table at 372.
Bytes paceOid(uint8_t mapping, uint8_t cipher)
{
    return {0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x04, mapping, cipher};
}

// A passport whose ICAO application asks for PACE (or BAC as well) on the
// given protocols, EF.CardAccess announcing them.
testchip::Profile paceProfile(std::vector<testchip::PaceProtocol> protocols,
                              testchip::Access access = testchip::Access::Pace)
{
    // The same call with the same arguments is made again later to get the expected DG1 and DG2
    // content, so the files must come out the same each time.
    std::map<uint16_t, Bytes> files = passportFiles(3000, 600);
    // EF.CardAccess announces exactly the protocols the chip is then set to run (279), so the
    // terminal picks one the chip will accept.
    files[0x011C] = testchip::lds::cardAccess(protocols);
    testchip::Profile p = testchip::passportProfile(files, kKeyMrz);
    p.applications[0].access = access;
    p.pace = std::move(protocols);
    return p;
}

// The fixture holds one test chip, which is answered directly through a FunctionTransport, and the
// reader that talks to it; info and error keep the outcome of the last pace() call.
struct OnChip {
    explicit OnChip(testchip::Profile profile) : chip(std::move(profile)) {}

    // Reads EF.CardAccess in plain and runs PACE with the given key text.
    TSMProvider* pace(const std::string& key = kKeyMrz, TPaceKeySource keys = {})
    {
        TTagError readError;
        // EF.CardAccess is read in plain before any secure messaging exists, because the provider
        // needs its PACE infos to choose a protocol.
        const TTLVByteArray cardAccess = reader.selectFileAndRead(0x011C, readError, "EF.CardAccess", true);
        EXPECT_TRUE(readError.isOK()) << readError.description();
        const TCardAccessFile file(cardAccess);
        TPaceProvider provider(&file, reader);
        // Without a key source the provider makes fresh keys; a key source fixes the terminal's
        // private keys by role, as in the worked-example test.
        if (keys) provider.setKeySource(std::move(keys));
        return provider.performPACE(TBacKeySource(key), info, error);
    }

    // Selects the application and reads a file under secure messaging.
    TTLVByteArray read(uint16_t fid, TTagError& readError)
    {
        // The ICAO application is selected by AID first; if that SELECT fails, the read is not
        // tried and the error is left in readError.
        reader.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, testchip::kIcaoAid), readError);
        if (readError.isError()) return {};
        return reader.selectFileAndRead(fid, readError, "file", true);
    }

    // Collects the messages of the internal errors the reader recorded, so a test can compare them
    // with an exact list.
    std::vector<std::string> records()
    {
        std::vector<std::string> out;
        for (const TTagError& e : reader.sessionResults().internalErrorList) out.push_back(e.msg);
        return out;
    }

    testchip::TestChip chip;
    TScanSessionConfig config;
    // Members are built in declaration order: the chip exists before the transport that calls it,
    // and the transport and config exist before the reader that uses them.
    FunctionTransport transport{[this](std::span<const uint8_t> c) { return chip.process(c); }};
    ChannelReader reader{transport, config};
    TAccessControlInfo info;
    TTagError error;
};

}  // namespace

TEST(PaceOnChip, BothSidesReplayTheWorkedExample)
{
    // ICAO 9303-11 G.1 with the chip's published nonce and private keys too:
    // every answer of the chip is the published one.
    testchip::Profile p = paceProfile({{paceOid(2, 2), 13}});
    // Fixing the chip's nonce and both private keys makes every chip answer deterministic, so the
    // answers can be compared byte for byte with the published exchange.
    p.paceNonce = hex("3F00C4D39D153F2B2A214A078D899B22");
    p.paceMappingKey = hex("498FF49756F2DC1587840041839A85982BE7761D14715FB091EFA7BCE9058560");
    p.paceEphemeralKey = hex("107CF58696EF6155053340FD633392BA81909DF7B9706F226F32086C7AFF974A");
    OnChip on(std::move(p));
    // The terminal side is fixed the same way: the Mapping role gets the published mapping scalar,
    // and any other role gets the ephemeral one.
    const TPaceKeySource keys = [](TPaceKeyRole role) {
        return hex(role == TPaceKeyRole::Mapping
                       ? "7F4EF07B9EA82FD78AD689B38D0BC78CF21F249D953BC46F4C6E19259C010F99"
                       : "A73FB703AC1436A18E0CFA5ABB3F7BEC7A070E7A6788486BEE230C4A22762595");
    };
    // The exchange log is cleared before pace(), but pace() itself reads EF.CardAccess first, so
    // that read is still in the log; only its last five entries are compared.
    on.chip.clearExchanges();
    ASSERT_NE(nullptr, on.pace(kKeyMrz, keys)) << on.error.description();
    // The five answers are MSE:Set AT (9000) and then the four GENERAL AUTHENTICATE steps in
    // order: encrypted nonce (80), mapping key (82), ephemeral key (84) and token (86), each
    // inside 7C.
    const std::vector<std::string> expected = {
        "9000",
        "7C12801095A3A016522EE98D01E76CB6B98B42C39000",
        "7C438241"
        "04824FBA91C9CBE26BEF53A0EBE7342A3BF178CEA9F45DE0B70AA601651FBA3F57"
        "30D8C879AAA9C9F73991E61B58F4D52EB87A0A0C709A49DC63719363CCD13C549000",
        "7C438441"
        "049E880F842905B8B3181F7AF7CAA9F0EFB743847F44A306D2D28C1D9EC65DF6DB"
        "7764B22277A2EDDC3C265A9F018F9CB852E111B768B326904B59A0193776F0949000",
        "7C0A86083ABB9674BCE93C089000",
    };
    const std::vector<testchip::Exchange> exchanges = on.chip.exchanges();
    // The EF.CardAccess read came first.
    ASSERT_GE(exchanges.size(), expected.size());
    std::vector<std::string> answers;
    // Takes the tail of the log that is as long as the expected list, which skips the
    // EF.CardAccess read at the front.
    for (std::size_t i = exchanges.size() - expected.size(); i < exchanges.size(); ++i)
        answers.push_back(toHex(exchanges[i].response));
    EXPECT_EQ(expected, answers);
    const auto keysOnChip = on.chip.sessionKeys();
    ASSERT_TRUE(keysOnChip);
    // The chip's KS.enc is also the value pace_test uses as the first 16 bytes of SHA-1(K ||
    // 00000001), so both sides derive the published key.
    EXPECT_EQ("F5F0E35C0D7161EE6724EE513A0D9A7F", toHex(keysOnChip->ksEnc));
    EXPECT_EQ("FE251C7858B356B24514B3BD5F4297D1", toHex(keysOnChip->ksMac));
}

TEST(PaceOnChip, EveryStandardCurveWithEveryCipherOpensSecureMessaging)
{
    // Fresh keys on both sides: the terminal's ephemeral key must be made on
    // the mapped generator, or the chip's token check fails.
    struct Cipher {
        uint8_t arc;
        TSMAlgos algo;
        std::size_t keyBytes;
    };
    // DES takes 24-byte keys (16 derived bytes plus the first 8 again, as pace_test shows); AES
    // takes 16, 24 or 32 bytes according to its arc.
    const Cipher ciphers[] = {{1, smaDES, 24}, {2, smaAES, 16}, {3, smaAES, 24}, {4, smaAES, 32}};
    // Parameter ids 8 to 18 with four ciphers make 44 separate runs, each on a fresh chip.
    for (uint8_t id = 8; id <= 18; ++id) {
        for (const Cipher& c : ciphers) {
            SCOPED_TRACE("parameter id " + std::to_string(id) + ", cipher " + std::to_string(c.arc));
            OnChip on(paceProfile({{paceOid(2, c.arc), id}}));
            TSMProvider* sm = on.pace();
            ASSERT_NE(nullptr, sm) << on.error.description();
            EXPECT_TRUE(on.error.isOK());
            // A successful run records no internal error at all, not just a non-breaking one.
            EXPECT_TRUE(on.records().empty());
            EXPECT_EQ(c.algo, sm->usealgo);
            EXPECT_EQ(c.keyBytes, sm->ksenc.size());
            EXPECT_EQ(c.keyBytes, sm->ksmac.size());
            EXPECT_TRUE(on.chip.secureMessagingActive());
            TTagError readError;
            // DG1 read under secure messaging must match the plain content the profile was built
            // from.
            const Bytes dg1 = on.read(0x0101, readError);
            EXPECT_TRUE(readError.isOK()) << readError.description();
            EXPECT_EQ(passportFiles(3000, 600).at(0x0101), dg1);
        }
    }
}

TEST(PaceOnChip, ReadsALargeFileOverAesSecureMessaging)
{
    // Cipher arc 4 is AES with 32-byte keys, and DG2 is large, so this read spans many protected
    // exchanges.
    OnChip on(paceProfile({{paceOid(2, 4), 15}}));
    ASSERT_NE(nullptr, on.pace()) << on.error.description();
    TTagError readError;
    const Bytes dg2 = on.read(0x0102, readError);
    EXPECT_TRUE(readError.isOK()) << readError.description();
    EXPECT_EQ(passportFiles(3000, 600).at(0x0102), dg2);
    // Both counters moved in step: each exchange adds two.
    const auto ssc = on.chip.currentSsc();
    ASSERT_TRUE(ssc);
    // The chip keeps a 16-byte counter under AES, one block.
    EXPECT_EQ(16u, ssc->size());
    const std::vector<uint8_t> terminal = on.reader.secureMessaging()->ssc;
    // The terminal's counter is compared right-aligned with the chip's, over the terminal's length
    // only; in pace_test the terminal's counter is eight zero bytes right after PACE.
    EXPECT_TRUE(std::equal(terminal.rbegin(), terminal.rend(), ssc->rbegin()));
}

TEST(PaceOnChip, ChipAuthenticationMappingRunsAsGenericMappingAndClaimsNothing)
{
    OnChip on(paceProfile({{paceOid(6, 2), 13}}));
    ASSERT_NE(nullptr, on.pace()) << on.error.description();
    EXPECT_TRUE(on.records().empty());
    // The chip sent its chip-authentication data; nothing took it as proof.
    const auto exchanges = on.chip.exchanges();
    ASSERT_FALSE(exchanges.empty());
    // The check only looks for the text "8A" anywhere in the hex of the last answer, the token
    // step that carries the chip-authentication data.
    EXPECT_NE(std::string::npos, toHex(exchanges.back().response).find("8A"));
    // PACE alone leaves usedMethod UNKNOWN and didPace false here, as it does in pace_test's
    // worked example.
    EXPECT_EQ(TAccessControlMethod::UNKNOWN, on.info.usedMethod);
    EXPECT_FALSE(on.info.didPace);
    // No internal error is recorded, so the chip-authentication data is neither used nor reported
    // as a problem.
    EXPECT_EQ(0, on.reader.sessionResults().internalErrorList.size());
    TTagError readError;
    EXPECT_FALSE(on.read(0x0101, readError).empty()) << readError.description();
}

TEST(PaceOnChip, FailuresLeaveNoSecureMessaging)
{
    // These are the exact record texts the provider writes; the cases compare them as whole
    // strings.
    const std::string final = "PACE : Failed to get final MAC en ENC keys";
    const std::string noToken = "Step4 : Failed to axtract piccToken from response";
    const std::string mismatch = "Step4 : PACE authentication token mismatch";
    struct Case {
        std::string name;
        std::string key;
        std::optional<testchip::Tamper> tamper;
        std::vector<std::string> records;
    };
    // Tamper targets INS 86 (GENERAL AUTHENTICATE) and leaves the first skip answers alone: skip 3
    // hits the fourth answer, the token, and skip 1 hits the second, the mapping, which then
    // answers 6A80, as in pace_test's cases of the same names.
    const std::vector<Case> cases = {
        // The chip refuses T.PCD made from another password.
        {"wrong key text", "T22000129364081251010319", std::nullopt, {noToken, final}},
        {"wrong T.PICC",
         kKeyMrz,
         testchip::Tamper{.kind = testchip::Tamper::Kind::FlipMac, .ins = 0x86, .skip = 3},
         {mismatch, final}},
        {"mapping refused",
         kKeyMrz,
         testchip::Tamper{.kind = testchip::Tamper::Kind::Status, .ins = 0x86, .skip = 1, .sw = 0x6A80},
         {"General Auth : Wrapped data to short", final}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnChip on(paceProfile({{paceOid(2, 2), 12}}));
        if (c.tamper) on.chip.addTamper(*c.tamper);
        // Each failure returns no provider, sets tetPaceFailed, records exactly the listed
        // messages and installs no secure messaging on the reader.
        EXPECT_EQ(nullptr, on.pace(c.key));
        EXPECT_EQ(tetPaceFailed, on.error.error);
        EXPECT_EQ(c.records, on.records());
        EXPECT_EQ(nullptr, on.reader.secureMessaging());
        // The protected files stay closed.
        TTagError readError;
        // With no secure messaging, the protected DG1 read fails.
        EXPECT_TRUE(on.read(0x0101, readError).empty());
        EXPECT_TRUE(readError.isError());
    }
}

TEST(PaceOnChip, APaceOnlyChipRefusesBasicAccessControl)
{
    OnChip on(paceProfile({{paceOid(2, 2), 13}}));
    TTagError error;
    // Selecting the ICAO application works, but BAC on a chip whose profile asks only for PACE
    // fails, and no secure messaging is installed.
    on.reader.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, testchip::kIcaoAid), error);
    ASSERT_TRUE(error.isOK());
    TBacProvider bac(on.reader);
    bac.performBAC(TBacKeySource(kKeyMrz), on.info, error);
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(nullptr, on.reader.secureMessaging());
    // PACE from the master file opens it.
    on.reader.Send(TISO7816APDU(0x00, 0xA4, 0x00, 0x0C, {}), error);
    // After the SELECT with P1 00 and no data, PACE goes through on the same reader and file 011E
    // can be read.
    ASSERT_NE(nullptr, on.pace()) << on.error.description();
    TTagError readError;
    EXPECT_FALSE(on.read(0x011E, readError).empty()) << readError.description();
}
