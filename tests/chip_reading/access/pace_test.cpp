// PACE over a scripted card: the ICAO 9303-11 worked example for generic
// mapping on brainpoolP256r1 with AES-128 (G.1), its failures, and the key
// derivation.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "channel_support.h"
#include "chip_reading/access/uBACKeySource.h"
#include "chip_reading/access/uPaceProvider.h"
#include "chip_reading/access/uSMKeyGenerator.h"
#include "pace_example_g1.h"

using namespace sorvane;
using namespace channel_test;

namespace {

// Every failure after the exchange has started ends with this record, after any more specific one.
const std::string kFinal = "PACE : Failed to get final MAC en ENC keys";
const std::string kTokenMismatch = "Step4 : PACE authentication token mismatch";

// The chip mapping key that sends G.1's mapped generator to the point at
// infinity: -(s*G) times the inverse of the terminal's mapping scalar, on
// brainpoolP256r1, worked out with OpenSSL's own point arithmetic.
std::string mappingKeyToInfinity()
{
    // With generic mapping, G' = s*G + H, where H is the terminal's mapping scalar times the
    // chip's key. A chip key of -(s*G) * sk^-1 makes H = -(s*G), so G' is the point at infinity.
    const Bytes nonce = hex(g1::kNonce), sk = hex(g1::kMapSk);
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_brainpoolP256r1);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* s = BN_bin2bn(nonce.data(), static_cast<int>(nonce.size()), nullptr);
    BIGNUM* k = BN_bin2bn(sk.data(), static_cast<int>(sk.size()), nullptr);
    // The inverse is taken modulo the group order, so sk * sk^-1 is 1 when it scales a point of
    // the group.
    BIGNUM* inverse = BN_mod_inverse(nullptr, k, EC_GROUP_get0_order(group), ctx);
    EC_POINT* p = EC_POINT_new(group);
    Bytes out(65);
    // Each step runs only if the one before returned 1: p = s*G, then -p, then sk^-1 * p. The
    // encoded point must fill all 65 bytes: 04 and two 32-byte coordinates.
    const bool ok =
        EC_POINT_mul(group, p, s, nullptr, nullptr, ctx) == 1 && EC_POINT_invert(group, p, ctx) == 1 &&
        EC_POINT_mul(group, p, nullptr, p, inverse, ctx) == 1 &&
        EC_POINT_point2oct(group, p, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), ctx) == 65;
    // Every OpenSSL object is freed whether or not the chain succeeded.
    EC_POINT_free(p);
    BN_free(inverse);
    BN_free(k);
    BN_free(s);
    BN_CTX_free(ctx);
    EC_GROUP_free(group);
    // On failure the empty text makes the scripted answer a malformed point, which would fail with
    // a different record, so the case would not pass silently.
    return ok ? toHex(out) : "";
}

TPaceKeySource g1Keys()
{
    // The published private keys make the terminal's commands the exact bytes of the worked
    // example, so the scripted card can match them.
    return [](TPaceKeyRole role) { return hex(role == TPaceKeyRole::Mapping ? g1::kMapSk : g1::kEphSk); };
}

std::string lower(std::string s)
{
    // Going through unsigned char keeps std::tolower defined for bytes above 127; the log check is
    // done in lower case so hex in either case is found.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct PaceRun {
    TScanSessionConfig config;
    ScriptedTransport card;
    ChannelReader reader{card, config};
    TAccessControlInfo info;
    TTagError error;
    std::string log;
    TSMProvider* result = nullptr;

    PaceRun()
    {
        // Logging is turned on, and every message is added to log so the secrets check has text to
        // search.
        config.setBool(csLogReading, true);
        reader.OnLogMessage = [this](const std::string& l, const std::string& s, const std::string& data) {
            log += l + s + data + "\n";
        };
    }

    // Runs PACE over the given EF.CardAccess (none: no file) and hands the
    // finished provider to check.
    void run(std::optional<std::string> cardAccess,
             const std::function<void(const TPaceProvider&)>& check = {})
    {
        std::optional<TCardAccessFile> file;
        if (cardAccess) file.emplace(hex(*cardAccess));
        // With no EF.CardAccess the provider gets a null file, which is the "no EF.CardAccess"
        // failure case.
        TPaceProvider pace(file ? &*file : nullptr, reader);
        pace.setKeySource(g1Keys());
        result = pace.performPACE(TBacKeySource(g1::kKeyMrz), info, error);
        // check runs while the provider still exists, since it is local to run() and its
        // intermediate values go with it.
        if (check) check(pace);
    }

    std::vector<std::string> records()
    {
        std::vector<std::string> out;
        for (const TTagError& e : reader.sessionResults().internalErrorList) {
            // Every record must be a non-breaking tetPACEError; the failures are recorded, not
            // raised.
            EXPECT_EQ(tetPACEError, e.error) << e.msg;
            EXPECT_FALSE(e.breaking);
            out.push_back(e.msg);
        }
        return out;
    }
};

}  // namespace

TEST(Pace, RunsTheWorkedExampleEndToEnd)
{
    PaceRun run;
    // Exchanges are scripted in order: MSE:Set AT and then the four GENERAL AUTHENTICATE steps,
    // each command matched exactly.
    run.card.add(g1::kMse, "9000");
    run.card.add(g1::kGa1, g1::kGa1Answer);
    run.card.add(g1::kGa2, g1::kGa2Answer);
    run.card.add(g1::kGa3, g1::kGa3Answer);
    run.card.add(g1::kGa4, g1::kGa4Answer);
    run.run(g1::kCardAccess, [](const TPaceProvider& pace) {
        EXPECT_EQ(g1::kKpi, toHex(pace.passwordKey()));
        EXPECT_EQ(g1::kNonce, toHex(pace.decryptedNonce()));
        EXPECT_EQ(g1::kH, toHex(pace.mappingPoint()));
        EXPECT_EQ(g1::kMappedG, toHex(pace.mappedGenerator()));
        EXPECT_EQ(g1::kK, toHex(pace.sharedSecret()));
        EXPECT_EQ(g1::kKsEnc, toHex(pace.sessionKeys().encKey));
        EXPECT_EQ(g1::kKsMac, toHex(pace.sessionKeys().macKey));
        EXPECT_EQ(g1::kTPcd, toHex(pace.pcdToken()));
        EXPECT_EQ(g1::kTPicc, toHex(pace.piccToken()));
    });
    EXPECT_EQ(0u, run.card.left());
    EXPECT_TRUE(run.error.isOK()) << run.error.description();
    EXPECT_TRUE(run.records().empty());
    ASSERT_NE(nullptr, run.result);
    // The returned provider is the one the reader now uses for secure messaging.
    EXPECT_EQ(run.result, run.reader.secureMessaging());
    EXPECT_EQ(smaAES, run.result->usealgo);
    // AES pads to 16-byte blocks, and the send counter starts as eight zero bytes.
    EXPECT_EQ(16, run.result->usepadding);
    EXPECT_EQ(g1::kKsEnc, toHex(run.result->ksenc));
    EXPECT_EQ(g1::kKsMac, toHex(run.result->ksmac));
    EXPECT_EQ("0000000000000000", toHex(run.result->ssc));
    // A successful PACE run does not set usedMethod or didPace in the access record.
    EXPECT_EQ(TAccessControlMethod::UNKNOWN, run.info.usedMethod);
    EXPECT_FALSE(run.info.didPace);

    // No secret reaches the log: the password, the key MRZ text, the nonce,
    // the private keys, the shared secret and the session keys.
    ASSERT_FALSE(run.log.empty());
    const std::string log = lower(run.log);
    for (const std::string& secret :
         {g1::kKpi, g1::kNonce, g1::kMapSk, g1::kEphSk, g1::kK, g1::kKsEnc, g1::kKsMac}) {
        EXPECT_EQ(std::string::npos, log.find(lower(secret))) << secret;
        // The first 8 bytes (16 hex digits) of each secret are searched as well, so a partly
        // written secret is also caught.
        EXPECT_EQ(std::string::npos, log.find(lower(secret.substr(0, 16)))) << secret;
    }
    // The key MRZ text is searched as it is, not in lower case, because it is not hex.
    EXPECT_EQ(std::string::npos, run.log.find(g1::kKeyMrz));
}

TEST(Pace, SendsAGeneralAuthenticateOnceMoreWithoutLeAfterWrongLength)
{
    PaceRun run;
    run.card.add(g1::kMse, "9000");
    run.card.add(g1::kGa1, "6700");
    // The same GENERAL AUTHENTICATE is resent with an empty 7C and no Le; after that the run goes
    // on to success as usual.
    run.card.add("10860000027C00", g1::kGa1Answer);
    run.card.add(g1::kGa2, g1::kGa2Answer);
    run.card.add(g1::kGa3, g1::kGa3Answer);
    run.card.add(g1::kGa4, g1::kGa4Answer);
    run.run(g1::kCardAccess);
    EXPECT_EQ(0u, run.card.left());
    EXPECT_TRUE(run.error.isOK()) << run.error.description();
    EXPECT_NE(nullptr, run.result);
}

TEST(Pace, RecordsEachFailure)
{
    using Steps = std::vector<std::pair<std::string, std::string>>;
    // upToGa1 and upToGa3 are the successful opening steps; with() adds a case's failing step
    // after them.
    const Steps upToGa1 = {{g1::kMse, "9000"}, {g1::kGa1, g1::kGa1Answer}};
    const auto with = [](Steps steps, const Steps& more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const Steps upToGa3 = with(upToGa1, {{g1::kGa2, g1::kGa2Answer}, {g1::kGa3, g1::kGa3Answer}});
    // brainpoolP256r1, the first info an integrated mapping, the second the
    // worked example's.
    const std::string imThenGm =
        "3128"
        "3012060A04007F0007020204040202010202010D"
        "3012060A04007F0007020204020202010202010D";
    std::string badPoint = g1::kChipMapPk;
    // Changing one hex digit of the chip's mapping point gives bytes that no longer decode to a
    // point on the curve.
    badPoint[10] = badPoint[10] == '0' ? '1' : '0';
    // The G.2 DH example: password key and encrypted nonce as published;
    // the terminal's DH mapping key is fresh, so any mapping command goes.
    const std::string dhCardAccess = "31143012060A04007F00070202040102020102020100";
    // 7C 81 83 uses a long-form length: 131 bytes, which is 82 81 80 (3 bytes) plus 128 bytes of
    // AA. The DH answer decodes, but the run still ends with only kFinal.
    const std::string dhMapAnswer = "7C8183828180" + std::string(256, 'A') + "9000";

    struct Case {
        std::string name;
        std::optional<std::string> cardAccess;
        Steps steps;
        std::vector<std::string> records;
    };
    // "MSE:Set AT refused" records nothing yet still fails; with two infos the first (integrated
    // mapping) is taken and its MSE carries 84 01 0D; an info without a parameter id sends no 84.
    // A T.PICC differing in its last byte or cut to 4 bytes is a mismatch, while tag 87 or status
    // 6300 is an extraction failure. 82 01 00 is the one-byte point at infinity. A nonce of 9
    // bytes is not a whole 16-byte block.
    const std::vector<Case> cases = {
        {"no EF.CardAccess", std::nullopt, {}, {"Pace : No CardAccess File Available"}},
        {"no PACE info", "3100", {}, {"Pace : No Paceinfo found in CardAccess File"}},
        {"MSE:Set AT refused", g1::kCardAccess, {{g1::kMse, "6A80"}}, {}},
        {
            "integrated mapping, first of two infos",
            imThenGm,
            {{"0022C1A412800A04007F0007020204040283010184010D", "9000"}, {g1::kGa1, g1::kGa1Answer}},
            {"Step2 IM : Not Yet Implemented", kFinal},
        },
        {
            "DH generic mapping",
            dhCardAccess,
            {{"0022C1A40F800A04007F00070202040102830101", "9000"},
             {g1::kGa1, "7C128010854D8DF5827FA6852D1A4FA701CDDDCA9000"},
             {"", dhMapAnswer}},
            {kFinal},
        },
        {
            "info without parameter id (no mapping key)",
            "3111300F060A04007F00070202040202020102",
            {{"0022C1A40F800A04007F00070202040202830101", "9000"}, {g1::kGa1, g1::kGa1Answer}},
            {kFinal},
        },
        {
            "wrong T.PICC",
            g1::kCardAccess,
            with(upToGa3, {{g1::kGa4, "7C0A86083ABB9674BCE93C099000"}}),
            {kTokenMismatch, kFinal},
        },
        {
            "T.PICC cut short",
            g1::kCardAccess,
            with(upToGa3, {{g1::kGa4, "7C0686043ABB96749000"}}),
            {kTokenMismatch, kFinal},
        },
        {
            "no T.PICC in the answer",
            g1::kCardAccess,
            with(upToGa3, {{g1::kGa4, "7C0A87083ABB9674BCE93C089000"}}),
            {"Step4 : Failed to axtract piccToken from response", kFinal},
        },
        {
            "mutual authentication refused",
            g1::kCardAccess,
            with(upToGa3, {{g1::kGa4, "6300"}}),
            {"Step4 : Failed to axtract piccToken from response", kFinal},
        },
        {
            "chip's mapping key off the curve",
            g1::kCardAccess,
            with(upToGa1, {{g1::kGa2, "7C438241" + badPoint + "9000"}}),
            {"ECDHMappingKeyPoint : Cant convert oct to point", kFinal},
        },
        {
            "chip's mapping key the point at infinity",
            g1::kCardAccess,
            with(upToGa1, {{g1::kGa2, "7C038201009000"}}),
            {"ECDHMappingKeyPoint : Cant convert oct to point", kFinal},
        },
        {
            "mapped generator the point at infinity",
            g1::kCardAccess,
            with(upToGa1, {{g1::kGa2, "7C438241" + mappingKeyToInfinity() + "9000"}}),
            {"ECDHAgreementMapping : Cant map nonce to get new generator params", kFinal},
        },
        {
            "chip's ephemeral key off the curve",
            g1::kCardAccess,
            with(upToGa1, {{g1::kGa2, g1::kGa2Answer}, {g1::kGa3, "7C438441" + badPoint + "9000"}}),
            {"Step 3 : Cant decode the documents empemeral key", kFinal},
        },
        {
            "chip echoes the terminal's ephemeral key",
            g1::kCardAccess,
            with(upToGa1, {{g1::kGa2, g1::kGa2Answer}, {g1::kGa3, "7C438441" + g1::kPkPcd + "9000"}}),
            {"Step 3 : The documents empemeral key equals the terminal's", kFinal},
        },
        {
            "mapping answer with another object",
            g1::kCardAccess,
            with(upToGa1, {{g1::kGa2, "7C438441" + g1::kChipMapPk + "9000"}}),
            {"General Auth : Unexpected wrapped tag", kFinal},
        },
        {
            "mapping refused",
            g1::kCardAccess,
            with(upToGa1, {{g1::kGa2, "6A80"}}),
            {"General Auth : Wrapped data to short", kFinal},
        },
        {
            "nonce answer without 7C",
            g1::kCardAccess,
            {{g1::kMse, "9000"}, {g1::kGa1, "8010" + g1::kNonce + "9000"}},
            {"General Auth : Unexpected wrapped tag", kFinal},
        },
        {
            "nonce cut short of a block",
            g1::kCardAccess,
            {{g1::kMse, "9000"}, {g1::kGa1, "7C0B800995A3A016522EE98D019000"}},
            {"General Auth : cipher input is not a whole number of blocks", kFinal},
        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaceRun run;
        for (const auto& [expect, answer] : c.steps) run.card.add(expect, answer);
        // None of the failures throws; each ends as records and a failed error.
        EXPECT_NO_THROW(run.run(c.cardAccess));
        EXPECT_EQ(0u, run.card.left());
        EXPECT_EQ(c.records, run.records());
        EXPECT_EQ(tetPaceFailed, run.error.error);
        // The attempt's own error says why, for the access failure's text.
        EXPECT_FALSE(run.error.msg.empty());
        // p1 and p2 stay -1, so no card status word is attached to the failure.
        EXPECT_EQ(-1, run.error.p1);
        EXPECT_EQ(-1, run.error.p2);
        EXPECT_EQ(nullptr, run.reader.secureMessaging());
        EXPECT_EQ(nullptr, run.result);
    }
}

TEST(Pace, AFaultOfOursIsNotReportedAsAFailedRun)
{
    PaceRun run;
    run.card.add(g1::kMse, "9000");
    run.card.add(g1::kGa1, g1::kGa1Answer);
    const TCardAccessFile file(hex(g1::kCardAccess));
    TPaceProvider faulty(&file, run.reader);
    // The key source is first asked after the nonce answer, so the script stops at GA1. Its
    // exception leaves performPACE as it is, not turned into a record.
    faulty.setKeySource([](TPaceKeyRole) -> Bytes { throw std::logic_error("fault of ours"); });
    EXPECT_THROW(faulty.performPACE(TBacKeySource(g1::kKeyMrz), run.info, run.error), std::logic_error);
}

TEST(Pace, DerivesKeysPerCipherAndLength)
{
    const Bytes k = hex(g1::kK);
    struct Case {
        std::string cipher;
        int32_t keyLen;
        int32_t mode;
        std::string key;  // empty: no key
    };
    // SHA-1 (3DES, AES-128) or SHA-256 (AES-192/256) over K || counter; the
    // AES-128 row is the worked example's KS.enc.
    const std::vector<Case> cases = {
        {"AES", 128, 1, g1::kKsEnc}, {"AES", 128, 2, g1::kKsMac}, {"AES-128", 128, 1, g1::kKsEnc},
        {"DESede", 128, 1, ""},  // filled below: D[0..15] || D[0..7]
        {"AES", 192, 1, ""},         {"AES", 256, 1, ""},         {"3DES", 128, 1, ""},
        {"AES", 100, 1, ""},
    };
    const Bytes sha1 = hex("F5F0E35C0D7161EE6724EE513A0D9A7F");  // first 16 of SHA-1(K || 00000001)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher + " " + std::to_string(c.keyLen));
        // The last argument picks the counter: 1 gives KS.enc and 2 gives KS.mac, as the first two
        // rows show.
        const Bytes key = SMKeyGenerator::deriveKey(k, c.cipher, c.keyLen, c.mode);
        if (c.cipher == "DESede") {
            ASSERT_EQ(24u, key.size());
            EXPECT_EQ(toHex(sha1) + toHex(std::span(sha1).first(8)), toHex(key));
        } else if (c.cipher == "AES" && c.keyLen > 128) {
            EXPECT_EQ(static_cast<std::size_t>(c.keyLen / 8), key.size());
        } else {
            EXPECT_EQ(c.key, toHex(key));
        }
    }
    // 192 and 256 bits come from one SHA-256 digest: the shorter is a prefix.
    const Bytes k192 = SMKeyGenerator::deriveKey(k, "AES", 192, 1);
    const Bytes k256 = SMKeyGenerator::deriveKey(k, "AES-256", 256, 1);
    EXPECT_TRUE(std::equal(k192.begin(), k192.end(), k256.begin()));
    // SHA-256 is used from 192 bits up, so its first 16 bytes differ from the SHA-1 based AES-128
    // key.
    EXPECT_NE(toHex(std::span(k256).first(16)), g1::kKsEnc);
    // The nonce goes between the seed and the counter.
    Bytes seedAndNonce = k;
    const Bytes nonce = hex(g1::kNonce);
    seedAndNonce.insert(seedAndNonce.end(), nonce.begin(), nonce.end());
    // The overload that takes a nonce must equal plain derivation over K || nonce, with the
    // counter still last.
    EXPECT_EQ(toHex(SMKeyGenerator::deriveKey(seedAndNonce, "AES", 128, 1)),
              toHex(SMKeyGenerator::deriveKey(k, "AES", 128, nonce, 1, 1)));
}
