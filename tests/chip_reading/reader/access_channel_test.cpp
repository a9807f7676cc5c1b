// The access protocols over the reader's channel against the test chip
// plugged in directly: the counter after a refused answer or command, what
// a BAC session writes to the log, a BAC over a provider already in force,
// and faults of our own that must not pass as a chip's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "channel_support.h"
#include "chip_reading/access/uBACKeySource.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/access/uSecureMessaging.h"
#include "test_chip.h"

using namespace sorvane;
using namespace channel_test;
namespace d = channel_test::appendix_d;
using Kind = testchip::Tamper::Kind;

namespace {

constexpr const char* kKIcc = "0B4F80323EB3191CB04970CB4052790B";

// A passport chip with the worked example's randoms and a reader on it.
struct Session {
    Session()
    {
        testchip::Profile p = testchip::passportProfile(passportFiles(3000), d::kKeyMrz);
        p.rndIcc = hex(d::kRndIcc);
        p.kIcc = hex(kKIcc);
        chip.emplace(std::move(p));
        reader.setRandomSource(fixedRandom(hex(d::kRndIfd + d::kKIfd)));
        reader.OnLogMessage = [this](const std::string& l, const std::string& s, const std::string& data) {
            log += l + s + data + "\n";
        };
    }

    TTagError selectApplication()
    {
        TTagError error;
        reader.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, hex("A0000002471001")), error);
        return error;
    }

    TTagError bac()
    {
        TTagError error;
        TAccessControlInfo info;
        TBacProvider provider(reader);
        provider.performBAC(TBacKeySource(d::kKeyMrz), info, error);
        return error;
    }

    TTLVByteArray read(uint16_t fid, TTagError& error)
    {
        return reader.selectFileAndRead(fid, error, "", true);
    }

    std::optional<testchip::TestChip> chip;
    TScanSessionConfig config;
    FunctionTransport transport{[this](std::span<const uint8_t> c) { return chip->process(c); }};
    ChannelReader reader{transport, config};
    std::string log;
};

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Lets every command through as it is, and says when it goes.
class PassThrough : public TSMProvider {
public:
    explicit PassThrough(bool& gone) : TSMProvider({}, {}, {}, smaDES), fGone(gone) {}
    ~PassThrough() override { fGone = true; }
    std::unique_ptr<TISO7816APDU> wrap(const TISO7816APDU& apdu, TTagError& error) override
    {
        error = noTagError();
        return std::make_unique<TISO7816APDU>(apdu);
    }
    std::unique_ptr<TResponseAPDU> unwrap(std::unique_ptr<TResponseAPDU> apdu, TTagError& error) override
    {
        error = noTagError();
        return apdu;
    }

private:
    bool& fGone;
};

// A provider with a fault of our own in it.
class Faulty : public TSMProvider {
public:
    explicit Faulty(bool inWrap) : TSMProvider({}, {}, {}, smaDES), fInWrap(inWrap) {}
    std::unique_ptr<TISO7816APDU> wrap(const TISO7816APDU& apdu, TTagError& error) override
    {
        if (fInWrap) throw std::logic_error("fault in wrap");
        error = noTagError();
        return std::make_unique<TISO7816APDU>(apdu);
    }
    std::unique_ptr<TResponseAPDU> unwrap(std::unique_ptr<TResponseAPDU>, TTagError&) override
    {
        throw std::out_of_range("fault in unwrap");
    }

private:
    bool fInWrap;
};

}  // namespace

TEST(AccessChannel, ARefusedAnswerLeavesTheCounterInStep)
{
    struct Case {
        const char* what;
        Kind kind;
        TTagErrorType error;
    };
    const Case cases[] = {
        {"no DO99", Kind::OmitDo99, tetMissingMandatoryFields},
        {"DO87 indicator 02", Kind::BadIndicator, tetD087Malformed},
        {"DO87 longer than its content", Kind::Do87TooLong, tetD087Malformed},
        {"plaintext without its padding", Kind::NoPadding, tetMissingMandatoryFields},
        {"a 4-byte MAC", Kind::MacLength4, tetInvalidResponseChecksum},
    };
    const auto files = passportFiles(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        ASSERT_TRUE(s.selectApplication().isOK());
        ASSERT_TRUE(s.bac().isOK());
        // The answer to the file's first chunk is damaged: that file is lost ...
        s.chip->addTamper(testchip::Tamper{.kind = c.kind, .ins = 0xB0, .skip = 1});
        TTagError error;
        EXPECT_TRUE(s.read(0x0101, error).empty());
        ASSERT_FALSE(s.reader.sessionResults().internalErrorList.empty());
        EXPECT_EQ(c.error, s.reader.sessionResults().internalErrorList.back().error);
        // ... the next one still reads, face included.
        EXPECT_EQ(files.at(0x0102), s.read(0x0102, error));
        EXPECT_TRUE(error.isOK()) << error.description();
        const std::optional<Bytes> chipSsc = s.chip->currentSsc();
        EXPECT_EQ(toHex(chipSsc.value_or(Bytes{})), toHex(s.reader.secureMessaging()->ssc));
    }
}

TEST(AccessChannel, ACommandThatCannotBeProtectedIsNotCounted)
{
    Session s;
    ASSERT_TRUE(s.selectApplication().isOK());
    ASSERT_TRUE(s.bac().isOK());
    const Bytes before = s.reader.secureMessaging()->ssc;
    TTagError error;
    // 250 data bytes pad to 256: DO87 no longer fits a short APDU.
    EXPECT_EQ(nullptr, s.reader.Send(TISO7816APDU(0x00, 0xD6, 0x00, 0x00, Bytes(250, 0xAA)), error));
    EXPECT_EQ(tetUnableToProtectAPDU, error.error);
    EXPECT_EQ(before, s.reader.secureMessaging()->ssc);
    EXPECT_EQ(passportFiles(3000).at(0x0101), s.read(0x0101, error));
    EXPECT_TRUE(error.isOK()) << error.description();
}

TEST(AccessChannel, ABacSessionLogsNoTerminalRandomCounterOrKey)
{
    Session s;
    s.config.setBool(csLogReading, true);
    s.config.setBool(csLogAPDUs, true);
    ASSERT_TRUE(s.selectApplication().isOK());
    ASSERT_TRUE(s.bac().isOK());
    TTagError error;
    s.read(0x011E, error);
    ASSERT_TRUE(error.isOK());
    const std::string log = upper(s.log);
    EXPECT_NE(std::string::npos, log.find(d::kRndIcc));  // the chip's challenge is public
    for (const std::string& secret :
         {d::kRndIfd, d::kSsc, d::kKIfd, std::string(kKIcc), d::kKsEnc, d::kKsMac,
          std::string("239AB9CB282DAF66231DC5A4DF6BFBAE"),   // key seed
          std::string("AB94FDECF2674FDFB9B391F85D7F76F2"),   // basic encryption key
          std::string("7962D9ECE03D1ACD4C76089DCE131543")})  // basic MAC key
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    // Nor half of the counter on its own.
    EXPECT_EQ(std::string::npos, log.find("0C06C226"));
}

TEST(AccessChannel, BacReplacesAProviderInForce)
{
    Session s;
    ASSERT_TRUE(s.selectApplication().isOK());
    bool gone = false;
    s.reader.setNewSecMessager(std::make_unique<PassThrough>(gone));
    ASSERT_TRUE(s.bac().isOK());
    EXPECT_TRUE(gone);
    ASSERT_NE(nullptr, dynamic_cast<TSecureMessaging*>(s.reader.secureMessaging()));
    EXPECT_EQ(d::kKsEnc, toHex(std::span(s.reader.secureMessaging()->ksenc).first(16)));
    TTagError error;
    EXPECT_EQ(passportFiles(3000).at(0x0101), s.read(0x0101, error));
    EXPECT_TRUE(error.isOK()) << error.description();
}

TEST(AccessChannel, AFaultOfOursIsNotReportedAsTheChips)
{
    for (bool inWrap : {true, false}) {
        Session s;
        s.reader.setNewSecMessager(std::make_unique<Faulty>(inWrap));
        TTagError error;
        EXPECT_ANY_THROW(s.reader.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, hex("A0000002471001")), error))
            << inWrap;
    }
}
