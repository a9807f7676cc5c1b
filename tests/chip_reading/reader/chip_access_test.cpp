// The document reader's channel, BAC/BAP and secure messaging against the
// test chip plugged in directly.
#include <gtest/gtest.h>

#include "channel_support.h"
#include "chip_reading/access/uBAPKeySource.h"
#include "chip_reading/access/uBAPProvider.h"
#include "chip_reading/access/uBacProvider.h"
#include "test_chip.h"

using namespace sorvane;
using namespace channel_test;
namespace d = channel_test::appendix_d;
using Kind = testchip::Tamper::Kind;

namespace {

testchip::Profile exampleProfile(bool licence, std::map<uint16_t, Bytes> files = passportFiles(40000))
{
    if (licence) {
        // The licence's files carry identifiers 00 xx.
        std::map<uint16_t, Bytes> licenceFiles;
        for (auto& [fid, bytes] : files) licenceFiles[static_cast<uint16_t>(fid & 0x00FF)] = bytes;
        files = licenceFiles;
    }
    testchip::Profile p =
        licence ? testchip::licenceProfile(files, d::kKeyMrz) : testchip::passportProfile(files, d::kKeyMrz);
    p.rndIcc = hex(d::kRndIcc);
    p.kIcc = hex("0B4F80323EB3191CB04970CB4052790B");
    return p;
}

// A reader on the test chip, with the worked example's terminal randoms.
struct OnChip {
    explicit OnChip(testchip::Profile profile, bool licence = false)
        : chip(std::move(profile)), licence(licence)
    {
        reader.setRandomSource(fixedRandom(hex(d::kRndIfd + d::kKIfd)));
    }

    // Selects the application in plain and runs BAC (BAP for a licence).
    TTagError open(const std::string& key = d::kKeyMrz)
    {
        TTagError error;
        const Bytes aid = licence ? hex("A0000004564544 4C2D3031") : hex("A0000002471001");
        reader.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, aid), error);
        if (error.isError()) return error;
        TAccessControlInfo info;
        if (licence) {
            TBAPProvider bap(reader);
            bap.performBAC(TBAPKeySource(key), info, error);
        } else {
            TBacProvider bac(reader);
            bac.performBAC(TBacKeySource(key), info, error);
        }
        return error;
    }

    TTLVByteArray read(uint16_t fid, TTagError& error)
    {
        return reader.selectFileAndRead(fid, error, "file", true);
    }

    testchip::TestChip chip;
    bool licence;
    TScanSessionConfig config;
    FunctionTransport transport{[this](std::span<const uint8_t> c) { return chip.process(c); }};
    ChannelReader reader{transport, config};
};

}  // namespace

TEST(ChipAccess, RunsTheWorkedExampleEndToEnd)
{
    for (bool licence : {false, true}) {
        OnChip on(exampleProfile(licence), licence);
        const TTagError opened = on.open();
        ASSERT_TRUE(opened.isOK()) << licence << " " << opened.description();
        const auto& sent = on.transport.sent();
        ASSERT_EQ(3u, sent.size());
        EXPECT_EQ(d::kGetChallenge, sent[1]);
        EXPECT_EQ(d::kExternalAuth, sent[2]);

        TSMProvider* sm = on.reader.secureMessaging();
        ASSERT_NE(nullptr, sm);
        EXPECT_EQ(d::kKsEnc, toHex(std::span(sm->ksenc).first(16)));
        EXPECT_EQ(d::kKsMac, toHex(std::span(sm->ksmac).first(16)));
        EXPECT_EQ(d::kSsc, toHex(sm->ssc));
        ASSERT_TRUE(on.chip.sessionKeys());
        EXPECT_EQ(d::kKsEnc, toHex(on.chip.sessionKeys()->ksEnc));
        EXPECT_EQ(d::kSsc, toHex(on.chip.sessionKeys()->ssc));

        TTagError error;
        const TTLVByteArray com = on.read(licence ? 0x001E : 0x011E, error);
        EXPECT_TRUE(error.isOK()) << error.description();
        EXPECT_EQ(d::kEfCom, toHex(com));
        EXPECT_EQ(22u, com.size());
        ASSERT_EQ(6u, sent.size());
        if (!licence) {
            // The worked example's three protected commands, byte for byte.
            EXPECT_EQ(d::kSelectCom, sent[3]);
            EXPECT_EQ(d::kReadFirst, sent[4]);
            EXPECT_EQ(d::kReadRest, sent[5]);
        }
        EXPECT_EQ("887022120C06C22C", toHex(sm->ssc));
    }
}

TEST(ChipAccess, ReadsLargeFilesAndKeepsTheCounterAfterARefusedSelect)
{
    OnChip on(exampleProfile(false));
    ASSERT_TRUE(on.open().isOK());
    TTagError error;
    // 6A 82 for a file the chip does not have ...
    EXPECT_TRUE(on.read(0x010B, error).empty());
    EXPECT_EQ(tetCantSelectFileOnChip, error.error);
    EXPECT_EQ(0x6A, error.p1);
    EXPECT_EQ(0x82, error.p2);
    // ... and the next commands still check out on both sides.
    const auto files = passportFiles(40000);
    EXPECT_EQ(files.at(0x0101), on.read(0x0101, error));
    EXPECT_TRUE(error.isOK()) << error.description();
    const TTLVByteArray dg2 = on.read(0x0102, error);
    EXPECT_TRUE(error.isOK()) << error.description();
    EXPECT_EQ(files.at(0x0102), dg2);
    bool odd = false;
    for (const testchip::Exchange& x : on.chip.exchanges())
        if (x.plain && x.plain->ins == 0xB1) odd = true;
    EXPECT_TRUE(odd);
    EXPECT_TRUE(on.chip.secureMessagingActive());
}

TEST(ChipAccess, FailuresGiveTheErrorAndNoData)
{
    struct Case {
        const char* what;
        testchip::Tamper tamper;
        uint16_t fid;
        TTagErrorType read;    // the error of the whole read
        TTagErrorType listed;  // the chunk's own error in the session list; tetNoError: none
    };
    const auto t = [](Kind k, uint8_t ins, int skip = 0, uint16_t sw = 0x6A82) {
        testchip::Tamper tamper;
        tamper.kind = k;
        tamper.ins = ins;
        tamper.skip = skip;
        tamper.sw = sw;
        return tamper;
    };
    const Case cases[] = {
        {"a flipped MAC byte", t(Kind::FlipMac, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetInvalidResponseChecksum},
        {"a DO8E of 0 bytes", t(Kind::MacLength0, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetInvalidResponseChecksum},
        {"a DO8E of 4 bytes", t(Kind::MacLength4, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetInvalidResponseChecksum},
        {"no DO99", t(Kind::OmitDo99, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetMissingMandatoryFields},
        {"62 82 inside 90 00", t(Kind::InnerEndOfFile, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetResponseError},
        {"indicator 02", t(Kind::BadIndicator, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetD087Malformed},
        {"no 80 padding byte", t(Kind::NoPadding, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetMissingMandatoryFields},
        {"a DO87 longer than its content", t(Kind::Do87TooLong, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetD087Malformed},
        {"a chunk of no bytes", t(Kind::EmptyRead, 0xB0, 1), 0x0101, tetDataGroupReadInterrupted,
         tetDataGroupReadInterrupted},
        {"a first read of no bytes", t(Kind::EmptyRead, 0xB0, 0), 0x0101, tetDataGroupReadInterrupted,
         tetNoError},
        {"a file over 32 KB on a chip without the odd READ BINARY", t(Kind::Status, 0xB1, 0, 0x6D00), 0x0102,
         tetDataGroupReadInterrupted, tetResponseError},
        {"a MAC failure on SELECT", t(Kind::FlipMac, 0xA4), 0x0101, tetCantSelectFileOnChip, tetNoError},
    };
    for (const Case& c : cases) {
        OnChip on(exampleProfile(false));
        ASSERT_TRUE(on.open().isOK()) << c.what;
        on.chip.addTamper(c.tamper);
        TTagError error;
        const TTLVByteArray data = on.read(c.fid, error);
        EXPECT_EQ(c.read, error.error) << c.what << ": " << error.description();
        EXPECT_TRUE(data.empty()) << c.what;
        const auto& list = on.reader.sessionResults().internalErrorList;
        if (c.listed == tetNoError) {
            EXPECT_TRUE(list.empty()) << c.what;
        } else {
            ASSERT_EQ(1u, list.size()) << c.what;
            EXPECT_EQ(c.listed, list[0].error) << c.what;
        }
    }
}

TEST(ChipAccess, AWrongKeyOpensNothing)
{
    for (bool licence : {false, true}) {
        OnChip on(exampleProfile(licence), licence);
        const TTagError opened = on.open("L898902C<369080619406237");
        EXPECT_EQ(tetResponseError, opened.error) << licence;
        EXPECT_EQ(nullptr, on.reader.secureMessaging());
        TTagError error;
        EXPECT_TRUE(on.read(licence ? 0x0001 : 0x0101, error).empty());
        EXPECT_EQ(tetCantSelectFileOnChip, error.error);
        EXPECT_EQ(0x69, error.p1);
        EXPECT_EQ(0x82, error.p2);
    }
}

TEST(ChipAccess, ChipSideAuthenticationFailures)
{
    struct Case {
        const char* what;
        Kind kind;
        TTagErrorType error;
    };
    const Case cases[] = {
        {"a flipped MAC in the chip's answer", Kind::FlipMac, tetInvalidResponseMac},
        {"a changed RND.IFD", Kind::WrongRndIfd, tetBacFailed},
        {"an answer of 32 bytes", Kind::ShortAuthAnswer, tetInvalidResponse},
        {"a challenge of 4 bytes", Kind::ShortChallenge, tetResponseError},
    };
    for (const Case& c : cases) {
        OnChip on(exampleProfile(false));
        testchip::Tamper tamper;
        tamper.kind = c.kind;
        tamper.ins = c.kind == Kind::ShortChallenge ? 0x84 : 0x82;
        on.chip.addTamper(tamper);
        EXPECT_EQ(c.error, on.open().error) << c.what;
        EXPECT_EQ(nullptr, on.reader.secureMessaging()) << c.what;
    }
}
