// 3DES secure messaging: the worked example's protected commands and
// responses, and every way a protected response can fail its checks.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "channel_support.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/access/uMac.h"
#include "chip_reading/access/uSecureMessaging.h"

using namespace sorvane;
using namespace channel_test;
namespace d = channel_test::appendix_d;

namespace {

// Builds the chip's side of 3DES-protected answers from the session keys and checks them against
// TSecureMessaging: the worked example's wrap and unwrap, how odd instructions and long expected
// lengths are framed, each way a protected answer must be rejected, what unwrap hands back on a
// failure, and the base provider's refusal. protectedAnswer takes the counter the command left and
// adds one itself, so the SM under test and the fake chip stay on the same count. The AES cases
// are checked against framing computed directly with OpenSSL rather than with the library's own
// cipher.
std::unique_ptr<TSecureMessaging> exampleSM()
{
    return std::make_unique<TSecureMessaging>(hex(d::kKsEnc), hex(d::kKsMac), hex(d::kSsc), smaDES);
}

// The chip's side of one protected answer, computed from the session keys
// and the counter the command left (the MAC and cipher functions are checked
// against the worked example separately).
struct Answer {
    // Given without padding; protectedAnswer pads it to 8 bytes when pad is set.
    std::string plain;  // hex; empty: no DO87
    // False sends the plaintext unpadded, so unwrap finds no 80 byte to strip.
    bool pad = true;
    // The byte after DO87's length; only 01 is accepted on unwrap.
    uint8_t indicator = 0x01;
    std::string sw99 = "9000";  // empty: no DO99
    // How DO8E is written: the right MAC, byte 3 of it flipped, its first 4 bytes, an empty DO8E,
    // or no DO8E at all.
    enum Mac { Good, Flipped, Four, Zero, None } mac = Good;
    // Hex placed after DO8E and before the closing 90 00.
    std::string trailing;
    std::string do87Override;  // hex replacing the whole DO87
};

// Positional defaults describe a proper answer, so each case spells out only as far as the field
// it spoils.
Answer ans(std::string plain, bool pad = true, uint8_t indicator = 0x01, std::string sw99 = "9000",
           Answer::Mac mac = Answer::Good, std::string trailing = "", std::string do87Override = "")
{
    Answer a;
    a.plain = std::move(plain);
    a.pad = pad;
    a.indicator = indicator;
    a.sw99 = std::move(sw99);
    a.mac = mac;
    a.trailing = std::move(trailing);
    a.do87Override = std::move(do87Override);
    return a;
}

std::string protectedAnswer(const Answer& a, Bytes ssc)
{
    // The chip MACs its answer under the counter one past the command's, so the copy is
    // incremented before anything is built.
    TBacProvider::IncSSC(ssc);
    Bytes do87;
    // An override is used as it stands, with no encryption, so its length byte and cryptogram can
    // be made to disagree.
    if (!a.do87Override.empty()) {
        do87 = hex(a.do87Override);
    } else if (!a.plain.empty()) {
        const Bytes plain = a.pad ? smPad(hex(a.plain), 8) : hex(a.plain);
        const Bytes crypt = TBacProvider::Des3Enc(plain, hex(d::kKsEnc));
        // The length byte counts the indicator plus the cryptogram and is written as one byte, so
        // it is only right for cryptograms under 128 bytes.
        do87 = {0x87, static_cast<uint8_t>(crypt.size() + 1), a.indicator};
        do87.insert(do87.end(), crypt.begin(), crypt.end());
    }
    Bytes body = do87;
    if (!a.sw99.empty()) {
        // sw99 is appended after "9902" without checking its length, so "900000" leaves a stray 00
        // after a DO99 that claims two bytes.
        const Bytes do99 = hex("9902" + a.sw99);
        body.insert(body.end(), do99.begin(), do99.end());
    }
    // The MAC covers counter || DO87 || DO99, which is why a flipped byte in any of them would
    // also fail.
    Bytes macInput = ssc;
    macInput.insert(macInput.end(), body.begin(), body.end());
    TBaseDigest cc = TBacProvider::DesMAC(hex(d::kKsMac), macInput);
    std::string out = toHex(body);
    switch (a.mac) {
        case Answer::Good:
            out += "8E08" + toHex(cc);
            break;
        case Answer::Flipped:
            // One bit in the fourth MAC byte is enough for a checksum mismatch.
            cc[3] ^= 0x01;
            out += "8E08" + toHex(cc);
            break;
        case Answer::Four:
            out += "8E04" + toHex(std::span(cc).first(4));
            break;
        case Answer::Zero:
            out += "8E00";
            break;
        case Answer::None:
            break;
    }
    // trailing sits inside the MAC'd frame's tail but outside the MAC, ahead of the outer status
    // word.
    return out + a.trailing + "9000";
}

}  // namespace

TEST(SecureMessaging, WrapsAndUnwrapsTheWorkedExample)
{
    auto sm = exampleSM();
    TTagError error;
    // Each step's wire is the exact wrapped command and answer is the chip's recorded reply; the
    // counter grows by 2 a step (C228, C22A, C22C), one for the command and one for the answer.
    const struct {
        TISO7816APDU plain;
        const char* wire;
        const char* answer;
        const char* data;
        const char* sscAfter;
    } steps[] = {
        {TISO7816APDU(0x00, 0xA4, 0x02, 0x0C, hex("011E")),
         "0CA4020C158709016375432908C044F68E08BF8B92D635FF24F800", "990290008E08FA855A5D4C50A8ED9000", "",
         "887022120C06C228"},
        {TISO7816APDU(0x00, 0xB0, 0x00, 0x00, {}, 4), "0CB000000D9701048E08ED6705417E96BA5500",
         "8709019FF0EC34F9922651990290008E08AD55CC17140B2DED9000", "60145F01", "887022120C06C22A"},
        {TISO7816APDU(0x00, 0xB0, 0x00, 0x04, {}, 0x12), "0CB000040D9701128E082EA28A70F3C7B53500",
         "871901FB9235F4E4037F2327DCC8964F1F9B8C30F42C8E2FFF224A990290008E08C8B2787EAEA07D749000",
         "04303130365F36063034303030305C026175", "887022120C06C22C"},
    };
    for (const auto& s : steps) {
        // In the first wire, Lc 15 (21) is DO87 of 11 bytes plus DO8E of 10; in the reads, Lc 0D
        // (13) is DO97 carrying Le plus DO8E.
        const auto wrapped = sm->wrap(s.plain, error);
        EXPECT_TRUE(error.isOK());
        EXPECT_EQ(s.wire, toHex(wrapped->AsData()));
        const auto plain = sm->unwrap(std::make_unique<TResponseAPDU>(hex(s.answer)), error);
        EXPECT_TRUE(error.isOK()) << error.description();
        EXPECT_EQ(s.data, toHex(plain->data));
        EXPECT_TRUE(plain->isOK());
        EXPECT_EQ(s.sscAfter, toHex(sm->ssc));
    }
}

TEST(SecureMessaging, WrapsOddInstructionsAndLongExpectedLengths)
{
    auto sm = exampleSM();
    TTagError error;
    // Odd INS: BER-TLV data goes in DO85, without the padding indicator.
    const auto odd = sm->wrap(TISO7816APDU(0x00, 0xB1, 0x00, 0x00, hex("54028000"), 0xE2), error);
    const Bytes wire = odd->AsData();
    EXPECT_EQ("0CB10000", toHex(std::span(wire).first(4)));
    EXPECT_EQ("8508", toHex(std::span(wire).subspan(5, 2)));
    EXPECT_EQ("9701E2", toHex(std::span(wire).subspan(15, 3)));
    // Eight data bytes pad to a full 16 (the 80 needs a new block), so DO87 is 11 hex long:
    // indicator plus 16; DO97 starts 19 bytes later and carries 00, standing for 256, as does the
    // final Le byte.
    const auto ia = sm->wrap(TISO7816APDU(0x00, 0x88, 0x00, 0x00, hex("0102030405060708"), 256), error);
    const Bytes iaWire = ia->AsData();
    EXPECT_EQ("871101", toHex(std::span(iaWire).subspan(5, 3)));
    EXPECT_EQ("970100", toHex(std::span(iaWire).subspan(5 + 19, 3)));
    EXPECT_EQ(0x00, iaWire.back());
    // A body that cannot be a short command is refused.
    EXPECT_THROW(sm->wrap(TISO7816APDU(0x00, 0xD6, 0x00, 0x00, Bytes(240, 1)), error), EAPDUError);
}

TEST(SecureMessaging, ProtectedResponsesThatFailTheirChecksGiveNoResponse)
{
    struct Case {
        const char* what;
        Answer answer;
        TTagErrorType error;
        const char* data;  // for the good ones
    };
    const Case cases[] = {
        {"a proper answer", ans("60145F01"), tetNoError, "60145F01"},
        {"seven bytes padded with 80 alone", ans("01020304050607"), tetNoError, "01020304050607"},
        {"no data, status only", ans(""), tetNoError, ""},
        {"a flipped MAC byte", ans("60145F01", true, 1, "9000", Answer::Flipped), tetInvalidResponseChecksum,
         nullptr},
        {"a DO8E of 4 bytes", ans("60145F01", true, 1, "9000", Answer::Four), tetInvalidResponseChecksum,
         nullptr},
        {"a DO8E of 0 bytes", ans("60145F01", true, 1, "9000", Answer::Zero), tetInvalidResponseChecksum,
         nullptr},
        {"no DO8E", ans("60145F01", true, 1, "9000", Answer::None), tetMissingMandatoryFields, nullptr},
        {"no DO99", ans("60145F01", true, 1, ""), tetMissingMandatoryFields, nullptr},
        {"a stray byte between DO99 and DO8E", ans("60145F01", true, 1, "900000"), tetMissingMandatoryFields,
         nullptr},
        {"indicator 02", ans("60145F01", true, 2), tetD087Malformed, nullptr},
        {"a DO87 longer than the answer",
         ans("", true, 1, "9000", Answer::Good, "", "877F01AABBCCDDEEFF0011"), tetD087Malformed, nullptr},
        {"a cryptogram that is no whole block", ans("", true, 1, "9000", Answer::Good, "", "870501AABBCCDD"),
         tetD087Malformed, nullptr},
        {"a plaintext without its 80", ans("0102030405060708", false), tetMissingMandatoryFields, nullptr},
        {"bytes after the MAC", ans("60145F01", true, 1, "9000", Answer::Good, "00"),
         tetInvalidResponseChecksum, nullptr},
        {"62 82 inside a 90 00", ans("60145F01", true, 1, "6282"), tetResponseError, nullptr},
    };
    for (const Case& c : cases) {
        TScanSessionConfig config;
        ScriptedTransport card;
        // The SM below starts at C228; its wrap moves to C229, and both the script and unwrap then
        // answer under C22A.
        card.add(d::kReadFirst, protectedAnswer(c.answer, hex("887022120C06C229")));
        ChannelReader reader(card, config);
        // A fresh SM for each case keeps one case's counter from shifting the next.
        reader.setNewSecMessager(std::make_unique<TSecureMessaging>(hex(d::kKsEnc), hex(d::kKsMac),
                                                                    hex("887022120C06C228"), smaDES));
        TTagError error;
        // Every failing case expects no response at all, not a partly unwrapped one.
        const auto response = reader.Send(TISO7816APDU(0x00, 0xB0, 0x00, 0x00, {}, 4), error);
        EXPECT_EQ(c.error, error.error) << c.what;
        if (c.data) {
            ASSERT_NE(nullptr, response) << c.what;
            EXPECT_EQ(c.data, toHex(response->data)) << c.what;
        } else {
            EXPECT_EQ(nullptr, response) << c.what;
        }
    }
}

TEST(SecureMessaging, UnwrapHandsBackTheGivenResponseOnAFailure)
{
    auto sm = exampleSM();
    TTagError error;
    // The wrap only advances the counter, so protectedAnswer built from sm->ssc matches what
    // unwrap will expect.
    sm->wrap(TISO7816APDU(0x00, 0xB0, 0x00, 0x00, {}, 4), error);
    const Bytes raw = hex(protectedAnswer(ans("60145F01", true, 1, "9000", Answer::Flipped), sm->ssc));
    auto given = std::make_unique<TResponseAPDU>(raw);
    const TResponseAPDU* address = given.get();
    const auto back = sm->unwrap(std::move(given), error);
    EXPECT_EQ(tetInvalidResponseChecksum, error.error);
    EXPECT_EQ("the protected answer does not carry the session's MAC", error.msg);
    EXPECT_EQ(-1, error.p1);
    EXPECT_EQ(-1, error.p2);
    // On a failure, unwrap returns the very object it was given, not a copy.
    EXPECT_EQ(address, back.get());

    // Another status word than 90 00: unchanged, no error, the counter moves on.
    const Bytes before = sm->ssc;
    // A bare status word other than 90 00 carries no DO8E to check, yet the counter still moves by
    // one, keeping later answers in step.
    const auto refused = sm->unwrap(std::make_unique<TResponseAPDU>(hex("6A82")), error);
    EXPECT_TRUE(error.isOK());
    EXPECT_EQ(0x6A, refused->sw1);
    Bytes expected = before;
    TBacProvider::IncSSC(expected);
    EXPECT_EQ(toHex(expected), toHex(sm->ssc));
}

TEST(SecureMessaging, BaseProviderIsNotImplemented)
{
    // Built for AES, the base provider reports 16-byte padding but neither wraps nor unwraps.
    TSMProvider base(hex(d::kKsEnc), hex(d::kKsMac), hex(d::kSsc), smaAES);
    EXPECT_EQ(16, base.usepadding);
    TTagError error;
    const TISO7816APDU apdu(hex("00B0000004"), false);
    // wrap hands back the command unchanged and flags the error.
    EXPECT_EQ(toHex(apdu.AsData()), toHex(base.wrap(apdu, error)->AsData()));
    EXPECT_EQ(tetNotImplemented, error.error);
    // Reset so the unwrap check sees only its own error.
    error = noTagError();
    base.unwrap(std::make_unique<TResponseAPDU>(hex("9000")), error);
    EXPECT_EQ(tetNotImplemented, error.error);
}

namespace {

// AES secure messaging computed here with OpenSSL alone (ICAO 9303-11 9.8):
// 16-byte blocks, the counter as 8 zero bytes and the 8 SSC bytes, the IV
// the counter block encrypted under KSenc, AES-CMAC cut to 8 bytes.
Bytes aesRun(const char* name, const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt)
{
    // Runs one OpenSSL cipher by name over data with padding off, so data must already be a whole
    // number of blocks; an empty IV is passed as none, for ECB.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    // Room for one extra block, then cut to what Update and Final wrote.
    Bytes out(data.size() + 16);
    int n = 0, m = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), encrypt);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    out.resize(static_cast<std::size_t>(n + m));
    EVP_CIPHER_free(cipher);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Joins the parts in order.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(SecureMessaging, AesFramingMatchesAnIndependentComputation)
{
    const Bytes kEnc = hex("F5F0E35C0D7161EE6724EE513A0D9A7F");
    const Bytes kMac = hex("FE251C7858B356B24514B3BD5F4297D1");
    TSecureMessaging sm(kEnc, kMac, hex("0000000000000000"), smaAES);
    TTagError error;
    const auto wrapped = sm.wrap(TISO7816APDU(0x00, 0xA4, 0x02, 0x0C, hex("011E")), error);
    ASSERT_TRUE(error.isOK());

    // The AES counter block is 8 zero bytes and the 8 SSC bytes; the command uses counter 1 after
    // wrap's increment.
    const Bytes block1 = hex("00000000000000000000000000000001");
    const Bytes iv1 = aesRun("AES-128-ECB", kEnc, {}, block1, true);
    const Bytes crypt = aesRun("AES-128-CBC", kEnc, iv1, hex("011E8000000000000000000000000000"), true);
    const Bytes do87 = cat({hex("8711"), hex("01"), crypt});
    // The MAC input is counter block, the padded header 0CA4020C, and DO87, padded to 16; only the
    // first 8 MAC bytes go on the wire.
    const Bytes n = smPad(cat({block1, hex("0CA4020C800000000000000000000000"), do87}), 16);
    const Bytes fullMac = smMacAes(kMac, n);
    const Bytes cc(fullMac.begin(), fullMac.begin() + 8);
    // Lc 1D (29) is DO87's 19 bytes plus DO8E's 10; the trailing 00 is Le.
    EXPECT_EQ(toHex(cat({hex("0CA4020C1D"), do87, hex("8E08"), cc, hex("00")})), toHex(wrapped->AsData()));

    // The chip's answer with data under counter 2.
    const Bytes block2 = hex("00000000000000000000000000000002");
    const Bytes iv2 = aesRun("AES-128-ECB", kEnc, {}, block2, true);
    const Bytes answerCrypt = aesRun("AES-128-CBC", kEnc, iv2, hex("60145F01800000000000000000000000"), true);
    const Bytes answer87 = cat({hex("8711"), hex("01"), answerCrypt});
    const Bytes do99 = hex("99029000");
    const Bytes mac = smMacAes(kMac, smPad(cat({block2, answer87, do99}), 16));
    const Bytes raw = cat({answer87, do99, hex("8E08"), Bytes(mac.begin(), mac.begin() + 8), hex("9000")});
    const auto plain = sm.unwrap(std::make_unique<TResponseAPDU>(raw), error);
    EXPECT_TRUE(error.isOK()) << error.description();
    EXPECT_EQ("60145F01", toHex(plain->data));
}
