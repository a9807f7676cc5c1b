// Active authentication against a chip stand-in that signs the challenge as a
// real chip does: RSA with ISO/IEC 9796-2 message recovery, ECDSA as plain
// r || s with the digest DG14 announces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth_fixtures.h"
#include "chip_reading/Authentication/OpenSSLAAVerify.h"
#include "chip_reading/Authentication/uNormalAuthenticator.h"
#include "tests/chip_reading/support/files_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using authtest::AAChip;
using authtest::Bytes;
using authtest::ChipSigning;
using filetest::hex;

namespace {

using Reason = TAuthenticationReason;

// ecdsa-with-SHAx identifiers of BSI TR-03111 by the chip's digest name.
std::string ecdsaOid(const std::string& digest)
{
    if (digest == "SHA1") return "0.4.0.127.0.7.1.1.4.1.1";
    if (digest == "SHA224") return "0.4.0.127.0.7.1.1.4.1.2";
    if (digest == "SHA256") return "0.4.0.127.0.7.1.1.4.1.3";
    if (digest == "SHA384") return "0.4.0.127.0.7.1.1.4.1.4";
    // Any name not matched above falls through to this last identifier, including "SHA512" and
    // unknown names, so the SHA-512 row in keyCases depends on this fallthrough.
    return "0.4.0.127.0.7.1.1.4.1.5";
}

Bytes dg14WithAAInfo(const std::string& digest)
{
    using namespace filetest;
    // DG14 is tag 0x6E around a SET holding one SEQUENCE: a protocol identifier, version 1 and the
    // ECDSA identifier for the digest. The authenticator reads the ECDSA digest from this entry,
    // and the third test shows that an EC key without it gets no parameters.
    return tlv(0x6E, set({seq({oid("2.23.136.1.1.5"), integer(1), oid(ecdsaOid(digest))})}));
}

// One chip read: the session holding the key data group (and DG14 when
// announced), the chip, and the authenticator made over them.
struct Read {
    authtest::FakeSession session;
    AAChip chip;
    TAuthSettings settings;
    TMRTDDocType docType;
    // Data group that holds the chip's public key: 15 for docICAO and 13 for every other document
    // type.
    int32_t keyDG;

    Read(EVP_PKEY* key, ChipSigning signing, const std::string& chipDigest,
         const std::string& announcedDigest, TMRTDDocType type = docICAO)
        : chip(key, signing, chipDigest), docType(type), keyDG(type == docICAO ? 15 : 13)
    {
        // The key data group is tag 0x6F around the key's SubjectPublicKeyInfo. The authenticator
        // reads it from session.raw, not from the chip.
        session.raw[keyDG] = filetest::tlv(0x6F, filetest::spki(key));
        // An empty announced digest leaves DG14 out. The RSA cases need no DG14, because their
        // hash comes from the signature trailer.
        if (!announcedDigest.empty()) session.raw[14] = dg14WithAAInfo(announcedDigest);
    }

    // Runs active authentication through the authenticator, as a read does.
    const TAuthenticationStatus& run(sorvane::TChallengeSource challenges = authtest::countingChallenges())
    {
        // Each call builds a fresh authenticator, but the session, chip and settings persist. A
        // second run therefore sees the chip's recorded commands and first answer, and it writes
        // into the same results slot.
        TNormalAuthenticator auth(nullptr, chip, docType, session, settings, TTrustStoreSettings{},
                                  std::move(challenges));
        auth.doAA(keyDG);
        // The reference points into the session. A later run overwrites the same object, so a
        // caller checks one status before running again.
        return session.results.activeAuth;
    }
};

struct KeyCase {
    const char* name;
    testpki::KeyPtr key;
    ChipSigning signing;
    std::string digest;  // ECDSA: what the chip signs with and DG14 announces
    TMRTDDocType docType = docICAO;
};

std::vector<KeyCase> keyCases()
{
    std::vector<KeyCase> cases;
    // RSA cases leave the digest empty, so no DG14 is written. Here the chip's trailer picks
    // SHA-1, and in the next case SHA-256.
    cases.push_back({"RSA 2048, SHA-1 trailer", testpki::makeRsaKey(2048), ChipSigning::RsaSha1, ""});
    cases.push_back({"RSA 1024, SHA-256 trailer", testpki::makeRsaKey(1024), ChipSigning::RsaSha256, ""});
    cases.push_back(
        {"RSA licence key in DG13", testpki::makeRsaKey(1024), ChipSigning::RsaSha1, "", docEUEDL});
    cases.push_back({"ECDSA P-256, SHA-256", testpki::makeEcKey("prime256v1"), ChipSigning::Ecdsa, "SHA256"});
    cases.push_back({"ECDSA P-256, SHA-1", testpki::makeEcKey("prime256v1"), ChipSigning::Ecdsa, "SHA1"});
    cases.push_back({"ECDSA brainpoolP384r1, SHA-384", testpki::makeEcKey("brainpoolP384r1"),
                     ChipSigning::Ecdsa, "SHA384"});
    // This pairs SHA-512 with an eDL, so the key sits in DG13 and DG14 announces the identifier
    // that ecdsaOid falls back to.
    cases.push_back({"ECDSA brainpoolP256r1 explicit, SHA-512", testpki::makeEcKey("brainpoolP256r1", true),
                     ChipSigning::Ecdsa, "SHA512", docEUEDL});
    return cases;
}

Reason failReason(ChipSigning signing)
{
    // The expected failure reason depends only on whether the chip signs with ECDSA or with RSA.
    return signing == ChipSigning::Ecdsa ? Reason::AA_ECDSA_NOVERIFY : Reason::AA_RSA_NOVERIFY;
}

}  // namespace

TEST(ActiveAuth, GenuineAnswersPassReplayedAndWrongOnesFail)
{
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        {
            // The chip signs with the digest DG14 announces, so a genuine answer must verify.
            Read read(c.key.get(), c.signing, c.digest, c.digest, c.docType);
            const TAuthenticationStatus& status = read.run();
            EXPECT_EQ(status.state, asPASSED);
            EXPECT_TRUE(status.isAvailable && status.wasPerformed);
            EXPECT_TRUE(read.session.errors.empty());
            ASSERT_EQ(read.chip.commands.size(), 1u);
            // This is one INTERNAL AUTHENTICATE: CLA 00, INS 88, P1 and P2 00, Lc 08, the counting
            // challenge 01..08, then Le 00.
            EXPECT_EQ(read.chip.commands[0], hex("00 88 00 00 08 01 02 03 04 05 06 07 08 00"));
        }
        {
            // A clone that recorded the chip's answer to an earlier challenge.
            Read read(c.key.get(), c.signing, c.digest, c.digest, c.docType);
            read.chip.replay = true;
            // Both runs get copies of one source, and the copies share the counter. The second run
            // sends 11..18 while the replaying chip returns its answer to 01..08.
            auto challenges = authtest::countingChallenges();
            EXPECT_EQ(read.run(challenges).state, asPASSED);
            const TAuthenticationStatus& status = read.run(challenges);
            EXPECT_EQ(status.state, asFAILED);
            EXPECT_EQ(status.reason, failReason(c.signing));
            // A replayed answer is logged as exactly one authentication error of the generic type.
            EXPECT_EQ(read.session.authErrorTypes(), std::vector<int32_t>{aeGeneric});
        }
        {
            Read read(c.key.get(), c.signing, c.digest, c.digest, c.docType);
            // The chip flips one bit in the middle of the signature. The failure is logged once
            // and is marked breaking.
            read.chip.corrupt = true;
            const TAuthenticationStatus& status = read.run();
            EXPECT_EQ(status.state, asFAILED);
            EXPECT_EQ(status.reason, failReason(c.signing));
            ASSERT_EQ(read.session.errors.size(), 1u);
            EXPECT_TRUE(read.session.errors[0].second);  // breaking
        }
    }
}

TEST(ActiveAuth, EcdsaUsesTheDigestTheChipAnnounces)
{
    const auto key = testpki::makeEcKey("prime256v1");
    // The chip signs with SHA-256 but DG14 says SHA-1: the check must follow DG14.
    Read mismatch(key.get(), ChipSigning::Ecdsa, "SHA256", "SHA1");
    // The SHA-256 signature is checked against a SHA-1 digest of the challenge, so it cannot
    // verify.
    EXPECT_EQ(mismatch.run().state, asFAILED);

    // A plain signature of 65 bytes ignores its last byte; r and s are the halves.
    AAChip chip(key.get(), ChipSigning::Ecdsa, "SHA256");
    const Bytes challenge = hex("0102030405060708");
    // This is the chip's signature in plain r || s form, without a status word.
    Bytes signature = chip.sign(challenge);
    // Only the algorithm identifier and the SubjectPublicKeyInfo bytes are filled; the other
    // fields stay empty.
    const TRawPubKey raw{"1.2.840.10045.2.1", "", "", {}, filetest::spki(key.get())};
    EXPECT_TRUE(checkEcdsaSignature(raw, signature, challenge, "SHA256"));
    signature.push_back(0xFF);
    EXPECT_TRUE(checkEcdsaSignature(raw, signature, challenge, "SHA256"));
    // The same signature with "MD5" as the digest name is refused.
    EXPECT_FALSE(checkEcdsaSignature(raw, signature, challenge, "MD5"));
    // A single byte cannot be split into r and s.
    EXPECT_FALSE(checkEcdsaSignature(raw, Bytes{0x01}, challenge, "SHA256"));
}

TEST(ActiveAuth, MissingParametersAndFailedExchangesAreReaderErrors)
{
    const auto ecKey = testpki::makeEcKey("prime256v1");
    const auto rsaKey = testpki::makeRsaKey(1024);
    {
        // An EC key with a DG14 that holds no ActiveAuthenticationInfo.
        Read read(ecKey.get(), ChipSigning::Ecdsa, "SHA256", "");
        // Replaces DG14 with an empty SET, so no ActiveAuthenticationInfo is present.
        read.session.raw[14] = filetest::tlv(0x6E, filetest::set({}));
        const TAuthenticationStatus& status = read.run();
        EXPECT_EQ(status.state, asNOT_EXECUTED);
        EXPECT_TRUE(status.isAvailable);
        ASSERT_EQ(read.session.errors.size(), 1u);
        EXPECT_EQ(read.session.errors[0].first.type, kTagErrorProcess);
        EXPECT_EQ(read.session.errors[0].first.msg, "No Params For AA");
        EXPECT_TRUE(read.session.errors[0].second);
        // The missing parameters stop the exchange before any command reaches the chip.
        EXPECT_TRUE(read.chip.commands.empty());
    }
    {
        // An RSA key needs no DG14; its parameters as the log shows them.
        Read read(rsaKey.get(), ChipSigning::RsaSha1, "", "");
        TNormalAuthenticator auth(nullptr, read.chip, docICAO, read.session, read.settings,
                                  TTrustStoreSettings{});
        // Parameters are available from the handler without running doAA.
        const TActiveAuthParams* params = auth.aaHandler().params();
        ASSERT_NE(params, nullptr);
        const std::string text = params->ToString();
        const std::string head =
            "AA Params:\r\n   Sign : RSA\r\n   Hash : SHA1\r\n   OID : 1.2.840.113549.1.1.1\r\n";
        EXPECT_EQ(text.substr(0, head.size()), head);
        // After the header, each key byte is two hex characters and nothing follows. A 1024-bit
        // modulus with its leading zero is 129 bytes, giving 258 characters.
        EXPECT_EQ(text.size(), head.size() + 2 * params->publickey.key.size());
        EXPECT_EQ(text.substr(head.size(), 2),
                  "00");  // the modulus with its leading zero byte, lower-case hex
    }
    {
        Read read(rsaKey.get(), ChipSigning::RsaSha1, "", "");
        // The answer ends in 69 82 instead of 90 00. It is logged as a response error with the
        // status word split into p1 and p2, and the state is not executed.
        read.chip.statusWord = hex("69 82");
        EXPECT_EQ(read.run().state, asNOT_EXECUTED);
        ASSERT_EQ(read.session.errors.size(), 1u);
        EXPECT_EQ(read.session.errors[0].first.type, kTagErrorResponse);
        EXPECT_EQ(read.session.errors[0].first.p1, 0x69);
        EXPECT_EQ(read.session.errors[0].first.p2, 0x82);
    }
    {
        // No random bytes to be had: nothing is sent.
        Read read(rsaKey.get(), ChipSigning::RsaSha1, "", "");
        // The source yields no bytes; it is checked before any command is built.
        EXPECT_EQ(read.run([](size_t) { return Bytes{}; }).state, asNOT_EXECUTED);
        EXPECT_TRUE(read.chip.commands.empty());
        EXPECT_EQ(read.session.errors.size(), 1u);
    }
    {
        Read read(rsaKey.get(), ChipSigning::RsaSha1, "", "");
        // Without DG15 there is no key to check. The reason is FILE_NOT_READ, and no error is
        // logged.
        read.session.raw.erase(15);
        EXPECT_EQ(read.run().reason, Reason::FILE_NOT_READ);
        // DG15 is still missing, yet the disabled reason is reported, so the settings check comes
        // before the file check.
        read.settings.performAA = false;
        EXPECT_EQ(read.run().reason, Reason::DISABLED_BY_USER);
        EXPECT_TRUE(read.session.errors.empty());
    }
}

TEST(ActiveAuth, DefaultChallengesAreFreshRandomBytes)
{
    const auto key = testpki::makeRsaKey(1024);
    Read read(key.get(), ChipSigning::RsaSha1, "", "");
    // randomChallenge is the source used by default; both runs must pass.
    EXPECT_EQ(read.run(randomChallenge).state, asPASSED);
    EXPECT_EQ(read.run(randomChallenge).state, asPASSED);
    ASSERT_EQ(read.chip.commands.size(), 2u);
    // Each challenge is eight random bytes, so two equal commands would occur by chance about once
    // in 2^64 runs.
    EXPECT_NE(read.chip.commands[0], read.chip.commands[1]);
}

TEST(ActiveAuth, RsaMessageRecoveryChecksEveryBound)
{
    // The hash bytes are all 0xAB, so the first recovered hash byte shows where the hash was taken
    // from.
    const Bytes sha1Hash(20, 0xAB);
    const auto block = [](std::initializer_list<Bytes> parts) { return filetest::cat(parts); };
    struct Row {
        const char* name;
        Bytes block;
        bool recovered;
        int32_t hashID;
        size_t msgLength;
    };
    // Each block is a header 6A (or 6B and padding nibbles ending in a nibble A), message bytes
    // 0x11, the hash, then trailer BC or a hash id and CC. For the SHA-1 row, 1 + 10 + 20 + 1 = 32
    // bytes, and the message is 32 minus header, hash and trailer, so 10 bytes.
    const Row rows[] = {
        {"SHA-1 trailer", block({hex("6A"), Bytes(10, 0x11), sha1Hash, hex("BC")}), true, 0x33, 10},
        {"SHA-256 trailer", block({hex("6A"), Bytes(5, 0x11), Bytes(32, 0xCD), hex("34 CC")}), true, 0x34, 5},
        {"padding before the mark", block({hex("6B BB BA"), Bytes(3, 0x11), sha1Hash, hex("BC")}), true, 0x33,
         3},
        {"no message bytes", block({hex("6A"), sha1Hash, hex("BC")}), true, 0x33, 0},
        {"empty", {}, false, 0x33, 0},
        {"one byte", hex("BC"), false, 0x33, 0},
        {"trailer not ending in C", block({hex("6A"), Bytes(10, 0x11), sha1Hash, hex("BD")}), false, 0x33, 0},
        {"other trailer ending in C", block({hex("6A"), Bytes(10, 0x11), sha1Hash, hex("DC")}), false, 0x33,
         0},
        {"first byte 4B", block({hex("4B"), Bytes(10, 0x11), sha1Hash, hex("BC")}), false, 0x33, 0},
        {"first byte 8A", block({hex("8A"), Bytes(10, 0x11), sha1Hash, hex("BC")}), false, 0x33, 0},
        {"unknown hash identifier", block({hex("6A"), Bytes(10, 0x11), sha1Hash, hex("37 CC")}), false, 0x37,
         0},
        {"too short for the hash", block({hex("6A"), Bytes(10, 0x11), hex("BC")}), false, 0x33, 0},
        {"too short for SHA-512", block({hex("6A"), Bytes(40, 0x11), hex("35 CC")}), false, 0x35, 0},
        {"no end-of-padding mark", block({hex("6B"), Bytes(30, 0x11), hex("BC")}), false, 0x33, 0},
        {"mark inside the hash", block({hex("6B"), Bytes(5, 0x11), hex("0A"), Bytes(10, 0x11), hex("BC")}),
         false, 0x33, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TRSAMessageInfo info = recoverRsaMessage(row.block);
        EXPECT_EQ(info.digest != nullptr, row.recovered);
        // The hash id is reported even on failure. Trailer BC counts as 0x33, and rows with 0x37
        // or a too-short 0x35 block still report their id.
        EXPECT_EQ(info.hashID, row.hashID);
        if (!row.recovered) continue;
        EXPECT_EQ(info.msg, Bytes(row.msgLength, 0x11));
        // The hash length follows the chosen digest: 20 bytes for 0x33 and 32 for 0x34 in these
        // rows.
        EXPECT_EQ(info.hash.size(), static_cast<size_t>(info.digest->size()));
        // 0xAB marks the SHA-1 rows and 0xCD the SHA-256 row, so a hash read from the wrong offset
        // would fail here.
        EXPECT_EQ(info.hash.front(), row.hashID == 0x33 ? 0xAB : 0xCD);
    }
}

TEST(ActiveAuth, ShortOrForeignRsaAnswersFailCleanly)
{
    const auto key = testpki::makeRsaKey(1024);
    const TRawPubKey raw{"1.2.840.113549.1.1.1", "", "", {}, filetest::spki(key.get())};
    const Bytes challenge = hex("0102030405060708");
    EXPECT_FALSE(checkRsaSignature(raw, {}, challenge));
    EXPECT_FALSE(checkRsaSignature(raw, hex("01 02 03 04 05 06 07 08"), challenge));
    // For a 1024-bit key a signature is 128 bytes, so 129 is too long.
    EXPECT_FALSE(checkRsaSignature(raw, Bytes(129, 0x01), challenge));
    // 128 bytes of 0xFF form a value above any 1024-bit modulus.
    EXPECT_FALSE(checkRsaSignature(raw, Bytes(128, 0xFF), challenge));  // above the modulus
    // A default key has no identifier and no key bytes.
    EXPECT_FALSE(checkRsaSignature(TRawPubKey{}, Bytes(128, 0x01), challenge));

    // An answer for another key of the same size.
    const auto other = testpki::makeRsaKey(1024);
    AAChip otherChip(other.get(), ChipSigning::RsaSha1);
    // This signature is valid, but it was made with another key of the same size, so it must not
    // verify against this one.
    EXPECT_FALSE(checkRsaSignature(raw, otherChip.sign(challenge), challenge));
    AAChip chip(key.get(), ChipSigning::RsaSha1);
    EXPECT_TRUE(checkRsaSignature(raw, chip.sign(challenge), challenge));
}
