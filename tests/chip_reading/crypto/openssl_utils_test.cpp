/*
 * Exercises the OpenSSL helpers used in chip reading: error-queue texts, ASN.1 time conversion,
 * certificate fields and expiry, opening and checking PKCS#7 signed data, and chain checks against
 * a trust file. A World built once holds a small test PKI of keys, certificates, a signed EF.SOD
 * and PEM trust files, and every test reads it through world(). Tests that depend on time or zone
 * use ZoneAndClock, which fixes TZ and the platform clock and restores both when it goes out of
 * scope. Many tests clear the OpenSSL error queue first and then check that the code under test
 * left nothing queued.
 */
#include "chip_reading/crypto/OpenSSLUtils.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/clock.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using testpki::Bytes;

namespace {

// Dereferences the encoder's optional result without checking, so callers pass only real calendar
// dates; the seventh field is always zero here.
plat::DateValue dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return *plat::encodeDateTime({y, mo, d, h, mi, s, 0});
}

// Copies the characters one for one, so escaped bytes keep their values; a std::string built from
// a literal stops at its first zero byte, so literals passed in must contain none.
Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Returns false at the first line feed with no carriage return right before it, and a line feed at
// index 0 fails because nothing precedes it. Text with no line feeds passes, e.g. "a\r\nb" is true
// and "a\nb" is false.
bool onlyCrLfLineEnds(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    return true;
}

// Sets the time zone and fixes the platform clock for one test; puts both back.
class ZoneAndClock {
public:
    // Records whether TZ existed and its value, so the destructor can leave an unset TZ unset
    // rather than set to an empty string.
    ZoneAndClock()
    {
        const char* tz = std::getenv("TZ");
        hadZone_ = tz != nullptr;
        if (tz) zone_ = tz;
    }
    // Restores TZ, calls tzset so the C library rereads it, and releases the fixed clock so later
    // tests see real time again.
    ~ZoneAndClock()
    {
        if (hadZone_)
            ::setenv("TZ", zone_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        plat::setFixedNow(std::nullopt);
    }
    // tzset must follow setenv for local-time conversions to use the new zone. localNow is the
    // local wall-clock time the clock reports; the expiry cases pair it with a UTC value shifted
    // by the zone's offset.
    void set(const char* zone, plat::DateValue localNow)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
        plat::setFixedNow(localNow);
    }

private:
    // Whether TZ existed when the guard was built.
    bool hadZone_ = false;
    // TZ's former value, read only when hadZone_ is true.
    std::string zone_;
};

// Formats a code the way OpenSSL does, so expectations can be built from codes; ERR_error_string_n
// truncates to the 256-byte buffer.
std::string errorString(unsigned long code)
{
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// ------------------------------------------------------------------ error texts

TEST(OpenSSLErrorTexts, CodeAndTextDescribeTheSameQueuedError)
{
    ERR_clear_error();
    // With the queue empty, openSSLErrorText still returns a text: code 0 followed by OpenSSL's
    // text for 0.
    EXPECT_EQ(openSSLErrorText(), "0 : " + errorString(0));

    // Two errors from different libraries, so the oldest and newest codes differ.
    ERR_raise(ERR_LIB_X509, X509_R_CERT_ALREADY_IN_HASH_TABLE);
    ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
    // Peeking does not remove: first is the oldest queued error, second the newest.
    const unsigned long first = ERR_peek_error();
    const unsigned long second = ERR_peek_last_error();
    ASSERT_NE(first, second);

    // Building the exception captures the oldest code while keeping the given message as what().
    const EOpenSSL e("Unable to read PKCS7 file");
    EXPECT_STREQ(e.what(), "Unable to read PKCS7 file");
    EXPECT_EQ(e.OpenSSLError(), first);
    EXPECT_EQ(e.OpenSSLErrorMessage(), std::to_string(first) + " : " + errorString(first));
    // The exception took one error; the next is still there for the next reader.
    EXPECT_EQ(openSSLErrorText(), std::to_string(second) + " : " + errorString(second));
    // openSSLErrorText consumed the second error, so the queue is now empty.
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(OpenSSLErrorTexts, StackPrintsEveryErrorWithCrLfAndEmptiesTheQueue)
{
    ERR_clear_error();
    // An empty queue prints as an empty string, unlike openSSLErrorText, which reports code 0.
    EXPECT_EQ(openSSLErrorStack(), "");
    ERR_raise(ERR_LIB_X509, X509_R_CERT_ALREADY_IN_HASH_TABLE);
    ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
    const std::string stack = openSSLErrorStack();
    EXPECT_TRUE(onlyCrLfLineEnds(stack)) << stack;
    size_t lines = 0;
    // Counts CRLF pairs; two queued errors must give exactly two lines, each ending in CRLF.
    for (size_t pos = 0; (pos = stack.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
    EXPECT_EQ(lines, 2u) << stack;
    // Printing the stack drains the queue.
    EXPECT_EQ(ERR_peek_error(), 0u);
}

// ------------------------------------------------------------------ ASN.1 times

enum class Outcome { Value, OpenSSLError, RangeError };

// One conversion case: an ASN.1 string type and its raw text, and the expected outcome. value is
// read only for Outcome::Value and message only for Outcome::OpenSSLError; the other holds 0 or
// nullptr.
struct TimeCase {
    const char* name;
    int type;
    std::string text;
    Outcome outcome;
    plat::DateValue value;  // when Outcome::Value
    const char* message;    // when Outcome::OpenSSLError
};

TEST(Asn1Time, ConvertsToUtcWithoutAnyZoneShift)
{
    // UTCTime years 00 to 49 map to 20yy and 50 to 99 map to 19yy, hence 49 gives 2049 and 50
    // gives 1950. Seconds and the Z may be missing, and fractions are dropped, so .250 gives
    // second 5; a 40-digit fraction is read the same way. Bad characters, short text and non-time
    // types give EOpenSSL with fixed messages, while well-formed digits outside the calendar
    // (month 13, 29 February 2023, hour 24) give std::range_error.
    const TimeCase cases[] = {
        {"UTCTime last year of 20yy", V_ASN1_UTCTIME, "491231235959Z", Outcome::Value,
         dt(2049, 12, 31, 23, 59, 59), nullptr},
        {"UTCTime first year of 19yy", V_ASN1_UTCTIME, "500101000000Z", Outcome::Value, dt(1950, 1, 1),
         nullptr},
        {"UTCTime without seconds", V_ASN1_UTCTIME, "2311151117Z", Outcome::Value, dt(2023, 11, 15, 11, 17),
         nullptr},
        {"UTCTime of ten digits", V_ASN1_UTCTIME, "2311151117", Outcome::Value, dt(2023, 11, 15, 11, 17),
         nullptr},
        {"GeneralizedTime", V_ASN1_GENERALIZEDTIME, "20601231235958Z", Outcome::Value,
         dt(2060, 12, 31, 23, 59, 58), nullptr},
        {"GeneralizedTime without seconds", V_ASN1_GENERALIZEDTIME, "205001010000Z", Outcome::Value,
         dt(2050, 1, 1), nullptr},
        {"GeneralizedTime with fraction", V_ASN1_GENERALIZEDTIME, "20231115111705.250Z", Outcome::Value,
         dt(2023, 11, 15, 11, 17, 5), nullptr},
        {"value longer than the buffer", V_ASN1_GENERALIZEDTIME,
         "20231115111705" + std::string(40, '0') + "Z", Outcome::Value, dt(2023, 11, 15, 11, 17, 5), nullptr},
        {"letter in the month", V_ASN1_UTCTIME, "23A115111700Z", Outcome::OpenSSLError, 0,
         "Invalid ASN1 date format (invalid char)."},
        {"letter in the minute", V_ASN1_GENERALIZEDTIME, "2023111511x7Z", Outcome::OpenSSLError, 0,
         "Invalid ASN1 date format (invalid char)."},
        {"UTCTime too short", V_ASN1_UTCTIME, "231115111", Outcome::OpenSSLError, 0,
         "Invalid ASN1 UTC date format (too short)."},
        {"GeneralizedTime too short", V_ASN1_GENERALIZEDTIME, "20231115111", Outcome::OpenSSLError, 0,
         "Invalid ASN1 generic date format (too short)."},
        {"empty", V_ASN1_UTCTIME, "", Outcome::OpenSSLError, 0, "Invalid ASN1 UTC date format (too short)."},
        {"not a time type", V_ASN1_OCTET_STRING, "231115111700Z", Outcome::OpenSSLError, 0,
         "Invalid ASN1 date format."},
        {"month 13", V_ASN1_UTCTIME, "231315111700Z", Outcome::RangeError, 0, nullptr},
        {"29 February of a common year", V_ASN1_UTCTIME, "230229111700Z", Outcome::RangeError, 0, nullptr},
        {"hour 24", V_ASN1_GENERALIZEDTIME, "20231115240000Z", Outcome::RangeError, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ASN1_STRING_set copies raw text into a string of the chosen type, so malformed times can
        // be built that OpenSSL's own time setters would refuse.
        ASN1_STRING* time = ASN1_STRING_type_new(c.type);
        ASSERT_NE(time, nullptr);
        ASSERT_EQ(ASN1_STRING_set(time, c.text.data(), static_cast<int>(c.text.size())), 1);
        switch (c.outcome) {
            case Outcome::Value: {
                // Initialised so the comparison has a defined value even if the call throws.
                plat::DateValue got = 0;
                EXPECT_NO_THROW(got = asn1TimeToDateTime(time));
                EXPECT_DOUBLE_EQ(got, c.value);
                break;
            }
            case Outcome::OpenSSLError:
                // The message is compared exactly, so rewording an error text breaks these cases.
                try {
                    asn1TimeToDateTime(time);
                    ADD_FAILURE() << "no exception";
                } catch (const EOpenSSL& e) {
                    EXPECT_STREQ(e.what(), c.message);
                }
                break;
            case Outcome::RangeError:
                EXPECT_THROW(asn1TimeToDateTime(time), std::range_error);
                break;
        }
        ASN1_STRING_free(time);
    }
    // A null time is reported as EOpenSSL.
    EXPECT_THROW(asn1TimeToDateTime(nullptr), EOpenSSL);
}

// ------------------------------------------------------------------ the test PKI

// Keys and certificates are made once for the whole program.
struct World {
    // Members are built in declaration order, so each certificate's key and issuer must be
    // declared above it.
    testpki::KeyPtr cscaKey = testpki::makeEcKey();
    // Self-signed root: no issuer or issuer key is passed; valid from a day ago for 3650 days.
    testpki::CertPtr csca =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test CSCA").validDays(-1, 3650).ca(),
                                 cscaKey.get(), nullptr, nullptr);
    testpki::KeyPtr dsKey = testpki::makeEcKey();
    // Serial 0x0A1B2C comes back as the text "0A1B2C" in FieldsAsPrinted.
    testpki::CertPtr ds =
        issue("C=UT,O=Test,CN=Test DS", 0x0A1B2C, -1, 365, dsKey.get(), csca.get(), cscaKey.get());
    // Shares dsKey and issuer with ds; only its window differs, ending 365 days ago.
    testpki::CertPtr expiredDs =
        issue("C=UT,O=Test,CN=Expired DS", 3, -730, -365, dsKey.get(), csca.get(), cscaKey.get());
    // Valid only from 30 days ahead, so it counts as expired now as well.
    testpki::CertPtr futureDs =
        issue("C=UT,O=Test,CN=Future DS", 4, 30, 365, dsKey.get(), csca.get(), cscaKey.get());

    // A CSCA of another name, and one with the genuine CSCA's name but its own key.
    testpki::KeyPtr rogueKey = testpki::makeEcKey();
    testpki::CertPtr rogueCsca =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Rogue,CN=Rogue CSCA").validDays(-1, 3650).ca(),
                                 rogueKey.get(), nullptr, nullptr);
    // Same subject as ds but issued under the rogue CSCA, so only the chain differs.
    testpki::CertPtr rogueDs =
        issue("C=UT,O=Test,CN=Test DS", 5, -1, 365, dsKey.get(), rogueCsca.get(), rogueKey.get());
    // Carries csca's exact name but is signed with rogueKey; a store holding csca must reject what
    // it issues, so matching names alone is not enough.
    testpki::CertPtr imposterCsca =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test CSCA").validDays(-1, 3650).ca(),
                                 rogueKey.get(), nullptr, nullptr);
    testpki::CertPtr imposterDs =
        issue("C=UT,O=Test,CN=Test DS", 6, -1, 365, dsKey.get(), imposterCsca.get(), rogueKey.get());

    // brainpoolP256r1 keys with explicit curve parameters, as real trust lists carry them.
    testpki::KeyPtr explicitCscaKey = testpki::makeEcKey("brainpoolP256r1", true);
    // Root on explicit brainpool parameters, used to check that the store tolerates them.
    testpki::CertPtr explicitCsca = testpki::makeCertificate(
        testpki::CertTemplate("C=UT,O=Test,CN=Explicit CSCA").validDays(-1, 3650).ca(), explicitCscaKey.get(),
        nullptr, nullptr);
    testpki::KeyPtr explicitDsKey = testpki::makeEcKey("brainpoolP256r1", true);
    testpki::CertPtr explicitDs = issue("C=UT,O=Test,CN=Explicit DS", 7, -1, 365, explicitDsKey.get(),
                                        explicitCsca.get(), explicitCscaKey.get());
    // Same subject and keys as explicitDs but past its window, so tolerance of explicit parameters
    // must not cover expiry.
    testpki::CertPtr explicitExpiredDs =
        issue("C=UT,O=Test,CN=Explicit DS", 8, -730, -365, explicitDsKey.get(), explicitCsca.get(),
              explicitCscaKey.get());
    // explicitCsca's name over rogueKey: tolerance of explicit parameters must not cover a wrong
    // key.
    testpki::CertPtr explicitImposterCsca = testpki::makeCertificate(
        testpki::CertTemplate("C=UT,O=Test,CN=Explicit CSCA").validDays(-1, 3650).ca(), rogueKey.get(),
        nullptr, nullptr);
    testpki::CertPtr explicitImposterDs = issue("C=UT,O=Test,CN=Explicit DS", 9, -1, 365, explicitDsKey.get(),
                                                explicitImposterCsca.get(), rogueKey.get());

    // Its window ended yesterday; rogueKey is reused since only the dates matter here.
    testpki::CertPtr expiredCsca =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Old,CN=Old CSCA").validDays(-3650, -1).ca(),
                                 rogueKey.get(), nullptr, nullptr);
    // Inside its own window, but its issuer has expired.
    testpki::CertPtr dsOfExpiredCsca =
        issue("C=UT,O=Old,CN=Old DS", 10, -1, 365, dsKey.get(), expiredCsca.get(), rogueKey.get());

    // EF.SOD's content: an LDS security object over two data groups.
    Bytes dg1 = bytesOf("\x61\x05\x5f\x1f\x02\x41\x42");
    Bytes dg2 = bytesOf("\x75\x03\x01\x02\x03");
    // Lists data groups 1 and 2 with their SHA-256 hashes; ChangedBytesFailVerification relies on
    // the last 32 bytes of lds being a hash.
    Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid,
                                           {{1, testpki::sha256(dg1)}, {2, testpki::sha256(dg2)}});
    // Signed by ds with its certificate carried inside, which CountCertificate() == 1 confirms
    // later.
    Bytes sod = testpki::signedData(lds, ds.get(), dsKey.get());

    // Trust files go to disk because VerifyFromMasterFile takes a path.
    std::string cscaFile = testpki::writeFile("csca.pem", testpki::toPem(csca.get()));
    std::string rogueFile = testpki::writeFile("rogue.pem", testpki::toPem(rogueCsca.get()));
    std::string explicitFile = testpki::writeFile("explicit.pem", testpki::toPem(explicitCsca.get()));
    std::string expiredCscaFile = testpki::writeFile("expired.pem", testpki::toPem(expiredCsca.get()));
    // Never written, for the no-trust-file case.
    std::string missingFile = testpki::tempFolder() + "/no-such-file.pem";

    // Makes an end-entity certificate with the given serial and window in days, signed by
    // issuerKey under issuer. Static so member initialisers can call it while the World is still
    // being built.
    static testpki::CertPtr issue(const char* subject, long serial, long from, long to, EVP_PKEY* key,
                                  X509* issuer, EVP_PKEY* issuerKey)
    {
        return testpki::makeCertificate(testpki::CertTemplate(subject).withSerial(serial).validDays(from, to),
                                        key, issuer, issuerKey);
    }
};

// A function-local static: built on the first call, once per program, with initialisation
// serialised by the language; every test reads the same keys and files.
const World& world()
{
    static const World w;
    return w;
}

// Shorthand wherever a test needs a TX509Certificate for a World or local certificate; results are
// compared to the originals with X509_cmp.
std::unique_ptr<TX509Certificate> wrap(X509* cert)
{
    return TX509Certificate::borrow(cert);
}

// ------------------------------------------------------------------ certificates

TEST(X509Certificate, FieldsAsPrinted)
{
    const World& w = world();
    const auto ds = wrap(w.ds.get());
    // Names print in the one-line slash form, in the order given in the template.
    EXPECT_EQ(ds->Subject(), "/C=UT/O=Test/CN=Test DS");
    EXPECT_EQ(ds->Issuer(), "/C=UT/O=Test/CN=Test CSCA");
    EXPECT_EQ(ds->Serial(), "0A1B2C");
    const auto csca = wrap(w.csca.get());
    // A self-signed root has issuer equal to subject.
    EXPECT_EQ(csca->Issuer(), csca->Subject());
    // The serial prints as hex padded to an even number of digits, as "01" here and "0A1B2C"
    // above.
    EXPECT_EQ(csca->Serial(), "01");

    // Text uses CRLF line ends throughout, while asPEM keeps plain LF, as the checks below
    // require.
    const std::string text = ds->Text();
    EXPECT_NE(text.find("Test DS"), std::string::npos);
    EXPECT_NE(text.find("Test CSCA"), std::string::npos);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_TRUE(onlyCrLfLineEnds(text));

    const std::string pem = ds->asPEM();
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    EXPECT_EQ(pem.find('\r'), std::string::npos);
    // Round trip: the PEM must parse back into a certificate equal to the original.
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* back = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_cmp(back, w.ds.get()), 0);
    X509_free(back);
}

TEST(X509Certificate, ValidityBoundsAreUtc)
{
    const World& w = world();
    // UTCTime up to 2049, GeneralizedTime after.
    const auto utc = testpki::makeCertificate(
        testpki::CertTemplate("CN=Times").validAt("20240101120000Z", "20491231235959Z"), w.dsKey.get(),
        w.csca.get(), w.cscaKey.get());
    const auto general = testpki::makeCertificate(
        testpki::CertTemplate("CN=Times").validAt("20240101120000Z", "20600101000000Z"), w.dsKey.get(),
        w.csca.get(), w.cscaKey.get());
    // Guards that both ASN.1 time types really reach NotBefore and NotAfter.
    ASSERT_EQ(ASN1_STRING_type(X509_get0_notAfter(utc.get())), V_ASN1_UTCTIME);
    ASSERT_EQ(ASN1_STRING_type(X509_get0_notAfter(general.get())), V_ASN1_GENERALIZEDTIME);

    ZoneAndClock zone;
    zone.set("EET-2", dt(2030, 1, 1));  // the machine's zone plays no part
    // Bounds come back in UTC: 12:00Z stays 12:00 although the zone is two hours ahead.
    EXPECT_DOUBLE_EQ(wrap(utc.get())->NotBefore(), dt(2024, 1, 1, 12));
    EXPECT_DOUBLE_EQ(wrap(utc.get())->NotAfter(), dt(2049, 12, 31, 23, 59, 59));
    EXPECT_DOUBLE_EQ(wrap(general.get())->NotAfter(), dt(2060, 1, 1));
}

TEST(X509Certificate, ExpiryIsJudgedInUtcWhateverTheZone)
{
    const World& w = world();
    const auto cert = testpki::makeCertificate(
        testpki::CertTemplate("CN=Window").validAt("20300101000000Z", "20300601120000Z"), w.dsKey.get(),
        w.csca.get(), w.cscaKey.get());
    const auto wrapped = wrap(cert.get());

    struct Case {
        const char* zone;
        plat::DateValue localNow;
        plat::DateValue utcNow;
        bool expired;
    };
    // Each row pairs the local time shown in a zone with the UTC instant it means. CET-1 is one
    // hour ahead, so 13:01 local is 12:01 UTC, past the 12:00 notAfter, and expired. EST5 is five
    // hours behind, so 19:00 on 31 December local is midnight UTC on 1 January, the first valid
    // second. Rows at exactly notBefore and exactly notAfter are not expired.
    const Case cases[] = {
        {"UTC0", dt(2030, 6, 1, 12, 0, 0), dt(2030, 6, 1, 12, 0, 0), false},
        {"UTC0", dt(2030, 6, 1, 12, 1, 0), dt(2030, 6, 1, 12, 1, 0), true},
        {"UTC0", dt(2029, 12, 31, 23, 59, 59), dt(2029, 12, 31, 23, 59, 59), true},
        {"UTC0", dt(2030, 1, 1, 0, 0, 0), dt(2030, 1, 1, 0, 0, 0), false},
        {"CET-1", dt(2030, 6, 1, 13, 0, 0), dt(2030, 6, 1, 12, 0, 0), false},
        {"CET-1", dt(2030, 6, 1, 13, 1, 0), dt(2030, 6, 1, 12, 1, 0), true},
        {"EET-2", dt(2030, 6, 1, 13, 59, 0), dt(2030, 6, 1, 11, 59, 0), false},
        {"EET-2", dt(2030, 6, 1, 14, 1, 0), dt(2030, 6, 1, 12, 1, 0), true},
        {"EET-2", dt(2030, 1, 1, 1, 59, 59), dt(2029, 12, 31, 23, 59, 59), true},
        {"EET-2", dt(2030, 1, 1, 2, 0, 0), dt(2030, 1, 1, 0, 0, 0), false},
        {"EST5", dt(2030, 6, 1, 7, 0, 0), dt(2030, 6, 1, 12, 0, 0), false},
        {"EST5", dt(2030, 6, 1, 7, 1, 0), dt(2030, 6, 1, 12, 1, 0), true},
        {"EST5", dt(2029, 12, 31, 19, 0, 0), dt(2030, 1, 1, 0, 0, 0), false},
    };
    ZoneAndClock zone;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.localNow));
        zone.set(c.zone, c.localNow);
        // Tolerance is half a second, with DateValue counted in days.
        EXPECT_NEAR(currentUtcDateTime(), c.utcNow, 0.5 / 86400);
        // Rows with the same UTC instant must agree whatever the zone.
        EXPECT_EQ(wrapped->IsExpired(), c.expired);
    }
}

TEST(X509Certificate, ExpiryOnTheRealClock)
{
    const World& w = world();
    // ds is inside its window, expiredDs past it and futureDs before it; IsExpired is true on both
    // sides of the window.
    EXPECT_FALSE(wrap(w.ds.get())->IsExpired());
    EXPECT_TRUE(wrap(w.expiredDs.get())->IsExpired());
    EXPECT_TRUE(wrap(w.futureDs.get())->IsExpired());
}

// A chip's certificate may carry a validity bound that is no date at all
// (month 13): it is expired, never an exception out of the file decoder.
TEST(X509Certificate, ABoundThatIsNoDateCountsAsExpired)
{
    const World& w = world();
    for (const bool notAfter : {false, true}) {
        SCOPED_TRACE(notAfter ? "notAfter" : "notBefore");
        // A copy, so the shared World certificate stays unchanged.
        testpki::CertPtr cert(X509_dup(w.ds.get()));
        ASSERT_NE(cert, nullptr);
        ASN1_TIME* bound = notAfter ? X509_getm_notAfter(cert.get()) : X509_getm_notBefore(cert.get());
        // UTCTime for month 13 of 2030: valid characters but no date, the input that makes
        // asn1TimeToDateTime throw std::range_error.
        const std::string text = "301315111700Z";
        ASSERT_EQ(ASN1_STRING_set(bound, text.data(), static_cast<int>(text.size())), 1);
        bool expired = false;
        // IsExpired must absorb that error and report true, for either bound.
        EXPECT_NO_THROW(expired = wrap(cert.get())->IsExpired());
        EXPECT_TRUE(expired);
    }
}

// ------------------------------------------------------------------ signed data

TEST(PKCS7, EfSodSignedDataOpensVerifiesAndChainsToTheCsca)
{
    const World& w = world();
    TPKCS7 p7;
    // A fresh TPKCS7 starts with automatic encoding detection.
    EXPECT_EQ(p7.Encoding(), TEncoding::Auto);
    p7.Open(w.sod);
    ASSERT_EQ(p7.CountCertificate(), 1);
    const auto first = p7.Certificate(0);
    EXPECT_EQ(first->Subject(), "/C=UT/O=Test/CN=Test DS");
    EXPECT_FALSE(first->IsExpired());

    // Pre-filled so the check shows GetContent replaces the vector rather than appending to it.
    Bytes content{0xEE};
    p7.GetContent(content);
    EXPECT_EQ(content, w.lds);

    std::unique_ptr<TX509Certificate> signer;
    // 1 means the signature holds; the out-pointer receives the certificate whose key signed.
    ASSERT_EQ(p7.VerifyNew(&signer), 1);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(X509_cmp(signer->handle(), w.ds.get()), 0);

    TX509CertStore store;
    std::unique_ptr<TX509Certificate> issuer;
    // The signer alone is chained to the trust file, which yields the issuing CSCA.
    ASSERT_EQ(store.VerifyFromMasterFile(w.cscaFile, *signer, issuer), 1);
    ASSERT_NE(issuer, nullptr);
    EXPECT_EQ(X509_cmp(issuer->handle(), w.csca.get()), 0);
    EXPECT_EQ(issuer->Subject(), "/C=UT/O=Test/CN=Test CSCA");
}

TEST(PKCS7, SignerKeysOfEveryKind)
{
    const World& w = world();
    struct Case {
        const char* name;
        testpki::KeyPtr key;
    };
    // Verification must not depend on the key type: EC on a named curve, RSA, and EC with explicit
    // brainpool parameters.
    Case cases[] = {{"P-256", testpki::makeEcKey()},
                    {"RSA 2048", testpki::makeRsaKey(2048)},
                    {"brainpoolP256r1 explicit", testpki::makeEcKey("brainpoolP256r1", true)}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto signerCert = testpki::makeCertificate(testpki::CertTemplate("CN=Signer"), c.key.get(),
                                                         w.csca.get(), w.cscaKey.get());
        TPKCS7 p7;
        p7.Open(testpki::signedData(w.lds, signerCert.get(), c.key.get()));
        std::unique_ptr<TX509Certificate> signer;
        EXPECT_EQ(p7.VerifyNew(&signer), 1);
        ASSERT_NE(signer, nullptr);
        EXPECT_EQ(X509_cmp(signer->handle(), signerCert.get()), 0);
    }
}

TEST(PKCS7, ChangedBytesFailVerification)
{
    const World& w = world();
    struct Case {
        const char* name;
        size_t at;  // position of the changed byte
    };
    // Finds the LDS object inside the DER so single bytes can be aimed at; the signature ends the
    // structure.
    const size_t content = testpki::findBytes(w.sod, w.lds);
    ASSERT_NE(content, std::string::npos);
    const Case cases[] = {
        {"first byte of a data-group hash", content + w.lds.size() - 32},
        {"last byte of the content", content + w.lds.size() - 1},
        {"last byte of the signature", w.sod.size() - 1},
    };
    // Cleared once before the loop, so the final check sees only what these failures queued.
    ERR_clear_error();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = w.sod;
        // Flipping the low bit keeps the structure readable, so Open succeeds and only
        // verification can fail.
        changed[c.at] ^= 0x01;
        TPKCS7 p7;
        ASSERT_NO_THROW(p7.Open(changed));
        // Pre-set to a certificate to show that a failed check resets the out-pointer to null.
        std::unique_ptr<TX509Certificate> signer = wrap(w.ds.get());
        EXPECT_EQ(p7.VerifyNew(&signer), 0);
        EXPECT_EQ(signer, nullptr);
    }
    EXPECT_EQ(ERR_peek_error(), 0u) << "a failed verification leaves nothing queued";
}

TEST(PKCS7, OpensEachFormItsEncodingAllows)
{
    const World& w = world();
    // The same signed data as DER, PEM and S/MIME, plus text no decoder accepts.
    const Bytes der = w.sod;
    const Bytes pem = bytesOf(testpki::pkcs7Pem(w.sod));
    const Bytes mime = bytesOf(testpki::smime(w.sod));
    const Bytes garbage = bytesOf("this is no signed data at all");
    struct Case {
        const char* name;
        const Bytes& input;
        TEncoding encoding;
        bool opens;
        int32_t verifies;  // VerifyNew reads the DER form only
    };
    // Zero-length input.
    static const Bytes empty;
    // EF.SOD with its outer 77 wrapper; Open does not unwrap it, so it fails like garbage.
    const Bytes wrapped = testpki::efSodFile(w.sod);
    // Auto accepts every form, while a named encoding accepts only its own. VerifyNew returns 1
    // only after a DER open, and a failed open leaves no structure, so CountCertificate is -1.
    const Case cases[] = {
        {"DER, automatic", der, TEncoding::Auto, true, 1},
        {"PEM, automatic", pem, TEncoding::Auto, true, 0},
        {"S/MIME, automatic", mime, TEncoding::Auto, true, 0},
        {"DER as DER", der, TEncoding::DER, true, 1},
        {"PEM as PEM", pem, TEncoding::PEM, true, 0},
        {"S/MIME as S/MIME", mime, TEncoding::SMIME, true, 0},
        {"PEM as DER", pem, TEncoding::DER, false, 0},
        {"DER as PEM", der, TEncoding::PEM, false, 0},
        {"DER as S/MIME", der, TEncoding::SMIME, false, 0},
        {"DER as NETSCAPE", der, TEncoding::NETSCAPE, false, 0},
        {"DER as PKCS12", der, TEncoding::PKCS12, false, 0},
        {"garbage", garbage, TEncoding::Auto, false, 0},
        {"no bytes", empty, TEncoding::Auto, false, 0},
        {"EF.SOD with its 77 wrapper still on", wrapped, TEncoding::Auto, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPKCS7 p7;
        p7.setEncoding(c.encoding);
        if (c.opens) {
            ASSERT_NO_THROW(p7.Open(c.input));
            EXPECT_EQ(p7.CountCertificate(), 1);
            Bytes content;
            p7.GetContent(content);
            EXPECT_EQ(content, w.lds);
            // Trying decoders under Auto must not leave the failed attempts' errors queued.
            EXPECT_EQ(ERR_peek_error(), 0u) << "failed attempts leave nothing queued";
        } else {
            try {
                p7.Open(c.input);
                ADD_FAILURE() << "opened";
            } catch (const EOpenSSL& e) {
                EXPECT_STREQ(e.what(), "Unable to read PKCS7 file");
            }
            EXPECT_EQ(p7.CountCertificate(), -1);
        }
        EXPECT_EQ(p7.VerifyNew(), c.verifies);
        // Cleared so each case starts from an empty queue.
        ERR_clear_error();
    }
}

TEST(PKCS7, GetContentRefusesWhatHoldsNoSignedContent)
{
    const World& w = world();
    struct Case {
        const char* name;
        std::optional<Bytes> input;  // nothing opened when absent
        const char* message;
    };
    // One message per failure: nothing opened, a content type other than signed data, content
    // detached, and an empty signer-info set.
    const Case cases[] = {
        {"nothing opened", std::nullopt, "No PKCS7 content."},
        {"plain data, not signed data", testpki::dataContentInfo(w.lds), "Wrong PKCS7 format."},
        {"detached signature",
         testpki::signedData(w.lds, w.ds.get(), w.dsKey.get(), testpki::SignOptions().detachedContent()),
         "PKCS7 has no content."},
        {"no signer info", testpki::unsignedSignedData(w.lds, {w.ds.get()}), "No signature data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPKCS7 p7;
        if (c.input) {
            ASSERT_NO_THROW(p7.Open(*c.input));
        }
        // Non-empty beforehand; only the exception is checked.
        Bytes content{1, 2, 3};
        try {
            p7.GetContent(content);
            ADD_FAILURE() << "no exception";
        } catch (const EOpenSSL& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // None of these can verify.
        EXPECT_EQ(p7.VerifyNew(), 0);
    }
}

TEST(PKCS7, CertificateSetAbsentOrWithSeveral)
{
    const World& w = world();
    TPKCS7 none;
    none.Open(
        testpki::signedData(w.lds, w.ds.get(), w.dsKey.get(), testpki::SignOptions().withoutSignerCert()));
    // No certificate set gives -1 rather than 0, and any index then throws.
    EXPECT_EQ(none.CountCertificate(), -1);
    EXPECT_THROW(none.Certificate(0), EOpenSSL);
    Bytes content;
    // Content stays readable without certificates.
    none.GetContent(content);
    EXPECT_EQ(content, w.lds);
    // No certificate is carried to check the signature against, so the result is 0.
    EXPECT_EQ(none.VerifyNew(), 0) << "no certificate to verify the signature with";

    TPKCS7 two;
    two.Open(
        testpki::signedData(w.lds, w.ds.get(), w.dsKey.get(), testpki::SignOptions().addCert(w.csca.get())));
    ASSERT_EQ(two.CountCertificate(), 2);
    const std::string a = two.Certificate(0)->Subject(), b = two.Certificate(1)->Subject();
    // Set order is not fixed: exactly one of the two entries is the DS, whichever index it has.
    EXPECT_TRUE((a == "/C=UT/O=Test/CN=Test DS") != (b == "/C=UT/O=Test/CN=Test DS")) << a << " " << b;
    // Indexes outside 0 to count-1 throw, negative ones too.
    EXPECT_THROW(two.Certificate(2), EOpenSSL);
    EXPECT_THROW(two.Certificate(-1), EOpenSSL);
}

TEST(PKCS7, LongContentIsReturnedWhole)
{
    const World& w = world();
    // 12296 bytes (3 × 4097 + 5). Each byte depends on its position: byte 251 is 251*7 + 1 = 1758,
    // stored as 1758 mod 256 = 222.
    Bytes big(3 * 4097 + 5);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 251);
    TPKCS7 p7;
    p7.Open(testpki::signedData(big, w.ds.get(), w.dsKey.get()));
    Bytes content;
    p7.GetContent(content);
    EXPECT_EQ(content, big);
    // A second read must not find the content already consumed.
    p7.GetContent(content);
    EXPECT_EQ(content, big) << "a second read gives the same";
    EXPECT_EQ(p7.VerifyNew(), 1);
}

TEST(PKCS7, DetachedSmimeContentIsReadMoreThanOnce)
{
    const World& w = world();
    // CRLF line ends, so S/MIME line-end canonicalisation leaves the text unchanged and the byte
    // comparison holds.
    const Bytes text = bytesOf("Detached content\r\nline two\r\n");
    const Bytes detached =
        testpki::signedData(text, w.ds.get(), w.dsKey.get(), testpki::SignOptions().detachedContent());
    TPKCS7 p7;
    // The content travels beside the signature in the message, and Open must keep it for
    // GetContent.
    p7.Open(bytesOf(testpki::smime(detached, &text)));
    // Two rounds show reading does not drain the detached content.
    for (int round = 0; round < 2; ++round) {
        Bytes content;
        p7.GetContent(content);
        EXPECT_EQ(content, text) << "round " << round;
    }
}

TEST(PKCS7, OpeningAgainReplacesTheEarlierStructure)
{
    const World& w = world();
    TPKCS7 p7;
    p7.Open(w.sod);
    ASSERT_EQ(p7.CountCertificate(), 1);
    // The new structure has no certificate set, replacing the one with a single certificate.
    p7.Open(
        testpki::signedData(w.lds, w.ds.get(), w.dsKey.get(), testpki::SignOptions().withoutSignerCert()));
    EXPECT_EQ(p7.CountCertificate(), -1);
    p7.Open(w.sod);
    // Taken from the third open and checked again after the failed fourth.
    const auto kept = p7.Certificate(0);
    ERR_clear_error();
    // A failed Open drops the earlier structure instead of keeping it: count -1, no verification,
    // and GetContent throws.
    EXPECT_THROW(p7.Open(bytesOf("garbage")), EOpenSSL);
    EXPECT_EQ(ERR_peek_error(), 0u) << "the failed attempts leave nothing queued";
    EXPECT_EQ(p7.CountCertificate(), -1);
    EXPECT_EQ(p7.VerifyNew(), 0);
    Bytes content;
    EXPECT_THROW(p7.GetContent(content), EOpenSSL);
    // A wrapper outlives the structure it came from.
    EXPECT_EQ(kept->Subject(), "/C=UT/O=Test/CN=Test DS");
}

TEST(PKCS7, SignerIsTheCertificateWhoseKeySigned)
{
    const World& w = world();
    // Signed with a self-made key whose certificate copies the genuine DS's
    // name, with the genuine DS certificate carried alongside.
    const auto fakeKey = testpki::makeEcKey();
    // Same subject and serial as the genuine DS, but issued under the rogue CSCA with a key of its
    // own.
    const auto fake =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test DS").withSerial(0x0A1B2C),
                                 fakeKey.get(), w.rogueCsca.get(), w.rogueKey.get());
    TPKCS7 p7;
    // The genuine DS rides along as an extra certificate; VerifyNew must return the fake, whose
    // key actually signed.
    p7.Open(
        testpki::signedData(w.lds, fake.get(), fakeKey.get(), testpki::SignOptions().addCert(w.ds.get())));
    ASSERT_EQ(p7.CountCertificate(), 2);

    std::unique_ptr<TX509Certificate> signer;
    ASSERT_EQ(p7.VerifyNew(&signer), 1);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(X509_cmp(signer->handle(), fake.get()), 0);

    TX509CertStore store;
    std::unique_ptr<TX509Certificate> issuer;
    // The real signer does not chain, which is why the signer and not any certificate of the set
    // is chained.
    EXPECT_EQ(store.VerifyFromMasterFile(w.cscaFile, *signer, issuer), 0);
    EXPECT_EQ(issuer, nullptr);
    // The genuine certificate in the set would have passed.
    int genuine = 0;
    // Each certificate of the set checked alone: only the genuine DS chains, so the count is 1.
    for (int i = 0; i < p7.CountCertificate(); ++i)
        genuine += store.VerifyFromMasterFile(w.cscaFile, *p7.Certificate(i), issuer) == 1;
    EXPECT_EQ(genuine, 1);

    // With two signer infos there is no single signer to check.
    TPKCS7 two;
    // Two signer infos: the signatures verify (1), but the out-pointer is cleared because no
    // single signer exists.
    two.Open(testpki::signedData(w.lds, w.ds.get(), w.dsKey.get(),
                                 testpki::SignOptions().addSigner(fake.get(), fakeKey.get())));
    signer = wrap(w.ds.get());
    EXPECT_EQ(two.VerifyNew(&signer), 1);
    EXPECT_EQ(signer, nullptr);
}

// ------------------------------------------------------------------ certificate store

TEST(X509CertStore, VerifiesAgainstTheTrustFile)
{
    const World& w = world();
    struct Case {
        const char* name;
        const std::string& file;
        X509* cert;
        int32_t result;
        X509* issuer;
    };
    // Only a chain to a stored CSCA, signed with its key and inside every validity window, yields
    // 1 and that CSCA as issuer; every other case yields 0 and a null issuer.
    const Case cases[] = {
        {"DS issued by the stored CSCA", w.cscaFile, w.ds.get(), 1, w.csca.get()},
        {"the stored CSCA itself", w.cscaFile, w.csca.get(), 1, w.csca.get()},
        {"DS of a CSCA not in the store", w.cscaFile, w.rogueDs.get(), 0, nullptr},
        {"DS of a CSCA with the stored name and another key", w.cscaFile, w.imposterDs.get(), 0, nullptr},
        {"expired DS", w.cscaFile, w.expiredDs.get(), 0, nullptr},
        {"DS not yet valid", w.cscaFile, w.futureDs.get(), 0, nullptr},
        {"store of another CSCA only", w.rogueFile, w.ds.get(), 0, nullptr},
        {"no trust file", w.missingFile, w.ds.get(), 0, nullptr},
        {"DS of an expired CSCA", w.expiredCscaFile, w.dsOfExpiredCsca.get(), 0, nullptr},
        // Explicit curve parameters are forgiven, and nothing else is.
        {"explicit-parameter chain", w.explicitFile, w.explicitDs.get(), 1, w.explicitCsca.get()},
        {"explicit-parameter chain, expired DS", w.explicitFile, w.explicitExpiredDs.get(), 0, nullptr},
        {"explicit-parameter CSCA name with another key", w.explicitFile, w.explicitImposterDs.get(), 0,
         nullptr},
    };
    ERR_clear_error();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store per case, since later files add to the same store.
        TX509CertStore store;
        // Pre-set to a wrong certificate so each case shows the out-parameter is overwritten, with
        // null on failure.
        std::unique_ptr<TX509Certificate> issuer = wrap(w.rogueCsca.get());
        EXPECT_EQ(store.VerifyFromMasterFile(c.file, *wrap(c.cert), issuer), c.result);
        if (c.issuer) {
            ASSERT_NE(issuer, nullptr);
            EXPECT_EQ(X509_cmp(issuer->handle(), c.issuer), 0);
        } else {
            EXPECT_EQ(issuer, nullptr);
        }
    }
    EXPECT_EQ(ERR_peek_error(), 0u) << "failed checks leave nothing queued";
}

TEST(X509CertStore, ExplicitParameterChainFailsOnPlainOpenSSL)
{
    // Shows that the chain above passes only because of the store's callback.
    const World& w = world();
    // A plain store with the CSCA trusted and no callback.
    X509_STORE* store = X509_STORE_new();
    ASSERT_EQ(X509_STORE_add_cert(store, w.explicitCsca.get()), 1);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    ASSERT_EQ(X509_STORE_CTX_init(ctx, store, w.explicitDs.get(), nullptr), 1);
    EXPECT_NE(X509_verify_cert(ctx), 1);
    // The exact error the store's callback has to tolerate.
    EXPECT_EQ(X509_STORE_CTX_get_error(ctx), X509_V_ERR_EC_KEY_EXPLICIT_PARAMS);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    // Verification queues errors; cleared so later tests start with an empty queue.
    ERR_clear_error();
}

TEST(X509CertStore, ValidityFollowsThePlatformClock)
{
    const World& w = world();
    ZoneAndClock zone;
    // Two years of 366 days ahead, past ds's 365-day window whatever the leap years.
    const time_t inTwoYears = ::time(nullptr) + 2 * 366 * 86400L;
    std::tm t{};
    ::gmtime_r(&inTwoYears, &t);
    // UTC0 makes local and UTC agree; the store must take its check time from the platform clock,
    // so ds is judged expired here.
    zone.set("UTC0", dt(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec));

    TX509CertStore store;
    std::unique_ptr<TX509Certificate> issuer;
    EXPECT_EQ(store.VerifyFromMasterFile(w.cscaFile, *wrap(w.ds.get()), issuer), 0);
    EXPECT_TRUE(wrap(w.ds.get())->IsExpired());
    // Releases the fixed clock; the real time is inside ds's window again. The guard restores TZ
    // on exit.
    plat::setFixedNow(std::nullopt);
    EXPECT_EQ(store.VerifyFromMasterFile(w.cscaFile, *wrap(w.ds.get()), issuer), 1);
}

TEST(X509CertStore, LaterFilesAddToTheSameStore)
{
    const World& w = world();
    TX509CertStore store;
    std::unique_ptr<TX509Certificate> issuer;
    // The rogue file lacks ds's issuer, so 0; its certificate stays in the store.
    EXPECT_EQ(store.VerifyFromMasterFile(w.rogueFile, *wrap(w.ds.get()), issuer), 0);
    // Loading the genuine CSCA file into the same store then succeeds.
    EXPECT_EQ(store.VerifyFromMasterFile(w.cscaFile, *wrap(w.ds.get()), issuer), 1);
    ASSERT_NE(issuer, nullptr);
    EXPECT_EQ(X509_cmp(issuer->handle(), w.csca.get()), 0);
}

}  // namespace
