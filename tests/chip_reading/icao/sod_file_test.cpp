// EF.SOD over CMS SignedData made with a test CSCA and document signer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chip_reading/crypto/OpenSSLUtils.h"
#include "chip_reading/icao/ICAOSODFile.h"
#include "tests/chip_reading/support/files_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using filetest::Bytes;
using filetest::hex;

namespace {

class SodFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cscaKey = testpki::makeEcKey("brainpoolP256r1", true).release();
        csca = testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test CSCA").ca(), cscaKey,
                                        nullptr, nullptr)
                   .release();
        dsKey = testpki::makeEcKey("brainpoolP256r1").release();
        ds = issue(testpki::CertTemplate("C=UT,O=Test,CN=Test DS").withSerial(2)).release();
    }
    static void TearDownTestSuite()
    {
        X509_free(ds);
        EVP_PKEY_free(dsKey);
        X509_free(csca);
        EVP_PKEY_free(cscaKey);
    }
    static testpki::CertPtr issue(const testpki::CertTemplate& tmpl)
    {
        return testpki::makeCertificate(tmpl, dsKey, csca, cscaKey);
    }
    static Bytes efSod(const Bytes& lds, X509* signer = ds, const testpki::SignOptions& options = {})
    {
        return testpki::efSodFile(testpki::signedData(lds, signer, dsKey, options));
    }

    static EVP_PKEY* cscaKey;
    static X509* csca;
    static EVP_PKEY* dsKey;
    static X509* ds;
};

EVP_PKEY* SodFile::cscaKey = nullptr;
X509* SodFile::csca = nullptr;
EVP_PKEY* SodFile::dsKey = nullptr;
X509* SodFile::ds = nullptr;

}  // namespace

TEST_F(SodFile, DecodesAlgorithmHashesAndSigner)
{
    const Bytes dg1 = filetest::dg1("P<UTOERIKSSON<<ANNA<MARIA");
    const std::map<int, Bytes> hashes{
        {14, testpki::sha256(hex("6E 00"))}, {1, testpki::sha256(dg1)}, {2, testpki::sha256(hex("75 00"))}};
    const Bytes contentInfo =
        testpki::signedData(testpki::ldsSecurityObject(testpki::kSha256Oid, hashes), ds, dsKey);
    const Bytes bytes = testpki::efSodFile(contentInfo);

    const auto sod = TICAOSODFile::Create(bytes);
    EXPECT_TRUE(sod->Errors().empty());
    EXPECT_EQ(sod->algoID, "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(sod->algoName, "SHA-256");
    EXPECT_EQ(sod->getSodDgList(), (TComDGList{1, 2, 14}));
    EXPECT_EQ(sod->hashInfo.at(1), testpki::sha256(dg1));
    EXPECT_EQ(sod->hashInfo.at(14), testpki::sha256(hex("6E 00")));
    EXPECT_TRUE(sod->signerExpirationOK);
    EXPECT_NE(sod->certAsText.find("Test DS"), std::string::npos);
    EXPECT_EQ(sod->sodRawData, contentInfo);
    EXPECT_EQ(sod->rawBytes(), bytes);
    ASSERT_NE(sod->pkcs7, nullptr);
    EXPECT_EQ(sod->pkcs7->VerifyNew(), 1);  // what passive authentication takes up
}

TEST_F(SodFile, LaterEntryForADataGroupWinsAndNonNumbersAreMinusOne)
{
    const Bytes lds = filetest::ldsSecurityObject(
        testpki::kSha256Oid, {{2, Bytes(32, 0xAA)}, {1, Bytes(32, 0x11)}, {2, Bytes(32, 0xBB)}});
    const auto sod = TICAOSODFile::Create(efSod(lds));
    EXPECT_EQ(sod->getSodDgList(), (TComDGList{1, 2}));
    EXPECT_EQ(sod->hashInfo.at(2), Bytes(32, 0xBB));

    // A data-group number that is no INTEGER, one too large for 32 bits, and
    // an entry with one element only.
    using namespace filetest;
    const Bytes odd = seq({integer(0), seq({oid(testpki::kSha256Oid)}),
                           seq({seq({tlv(0x04, hex("AB")), tlv(0x04, Bytes(32, 0x01))}),
                                seq({integer(1LL << 40), tlv(0x04, hex("02"))}), seq({integer(3)}),
                                seq({integer(4), tlv(0x04, hex("04"))})})});
    const auto oddSod = TICAOSODFile::Create(efSod(odd));
    EXPECT_EQ(oddSod->getSodDgList(), (TComDGList{-1, 4}));
    EXPECT_EQ(oddSod->hashInfo.at(-1), hex("02"));  // the later of the two non-numbers
    EXPECT_EQ(oddSod->algoName, "SHA-256");
}

TEST_F(SodFile, OnlyASignedDataWithExactlyOneCertificateIsDecoded)
{
    const Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid, {{1, Bytes(32, 1)}});
    struct Case {
        const char* name;
        testpki::SignOptions options;
    };
    const std::vector<Case> cases = {
        {"no certificate", testpki::SignOptions().withoutSignerCert()},
        {"two certificates", testpki::SignOptions().addCert(csca)},
    };
    for (const Case& c : cases) {
        const auto sod = TICAOSODFile::Create(efSod(lds, ds, c.options));
        EXPECT_TRUE(sod->hashInfo.empty()) << c.name;
        EXPECT_TRUE(sod->getSodDgList().empty()) << c.name;
        EXPECT_EQ(sod->algoID, "") << c.name;
        EXPECT_EQ(sod->algoName, "") << c.name;
        EXPECT_EQ(sod->certAsText, "") << c.name;
        EXPECT_FALSE(sod->signerExpirationOK) << c.name;
        EXPECT_FALSE(sod->sodRawData.empty()) << c.name;  // kept for passive authentication
    }
}

TEST_F(SodFile, SignerOutsideItsValidityIsNotOkButStillDecoded)
{
    const Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid, {{1, Bytes(32, 1)}});
    const auto expired = issue(testpki::CertTemplate("C=UT,O=Test,CN=Expired DS").validDays(-30, -1));
    const auto future = issue(testpki::CertTemplate("C=UT,O=Test,CN=Future DS").validDays(2, 30));
    for (X509* signer : {expired.get(), future.get()}) {
        const auto sod = TICAOSODFile::Create(efSod(lds, signer));
        EXPECT_FALSE(sod->signerExpirationOK);
        EXPECT_EQ(sod->getSodDgList(), TComDGList{1});
    }
}

TEST_F(SodFile, NotSignedDataOrWrongTagRaises)
{
    EXPECT_THROW(TICAOSODFile::Create(hex("77 03 01 02 03")), EOpenSSL);
    EXPECT_THROW(TICAOSODFile::Create(hex("77 00")), EOpenSSL);
    try {
        TICAOSODFile::Create(hex("60 00"));
        FAIL() << "no exception";
    } catch (const ETLVException& e) {
        EXPECT_STREQ(e.what(), "Tags do not match 119 - 96");
    }
}
