// A small test PKI made with OpenSSL 3 at test time, so nothing expires:
// keys, certificates (a CSCA and the document signers it issues), the LDS
// security object that EF.SOD signs, CMS SignedData over it, and the other
// forms of a signed-data structure (PEM, S/MIME) that the wrappers read.
//
// Link the static library brelm_test_pki and include
// "tests/chip_reading/support/test_pki.h". Everything throws std::runtime_error
// when OpenSSL refuses a step, so a broken fixture fails its test loudly.
//
// Typical use:
//   auto cscaKey = testpki::makeEcKey();
//   auto csca = testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test CSCA").ca(),
//                                        cscaKey.get(), nullptr, nullptr);
//   auto dsKey = testpki::makeEcKey();
//   auto ds = testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test DS").withSerial(2),
//                                      dsKey.get(), csca.get(), cscaKey.get());
//   auto lds = testpki::ldsSecurityObject(testpki::kSha256Oid, {{1, testpki::sha256(dg1)}});
//   auto contentInfo = testpki::signedData(lds, ds.get(), dsKey.get());   // EF.SOD's value
//   auto noCerts = testpki::signedData(lds, ds.get(), dsKey.get(),
//   testpki::SignOptions().withoutSignerCert()); auto efSod = testpki::efSodFile(contentInfo); // 77 len
//   ContentInfo
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testpki {

using Bytes = std::vector<uint8_t>;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

inline constexpr const char* kLdsSecurityObjectOid = "2.23.136.1.1.1";
inline constexpr const char* kSha256Oid = "2.16.840.1.101.3.4.2.1";

// An EC key on the named curve (OpenSSL's name, e.g. "prime256v1",
// "brainpoolP256r1"). With explicitParams the key (and so every certificate
// that carries it) encodes the curve's explicit parameters instead of its
// name, as many real CSCA and document signer certificates do.
KeyPtr makeEcKey(const std::string& curve = "prime256v1", bool explicitParams = false);
KeyPtr makeRsaKey(int bits = 2048);

struct CertTemplate {
    std::string subject;  // comma-separated name=value pairs, e.g. "C=UT,O=Test,CN=Test DS"
    long serial = 1;
    // Validity in days relative to now (the real clock), unless exact times are given.
    long fromDays = -1;
    long toDays = 365;
    std::string notBefore;  // exact ASN.1 time text "YYYYMMDDHHMMSSZ" (UTCTime is used up to 2049)
    std::string notAfter;
    bool isCa = false;  // CA: basicConstraints CA:TRUE, keyCertSign; else digitalSignature

    explicit CertTemplate(std::string subjectName) : subject(std::move(subjectName)) {}
    CertTemplate& withSerial(long value)
    {
        serial = value;
        return *this;
    }
    CertTemplate& validDays(long from, long to)
    {
        fromDays = from;
        toDays = to;
        return *this;
    }
    CertTemplate& validAt(std::string from, std::string to)
    {
        notBefore = std::move(from);
        notAfter = std::move(to);
        return *this;
    }
    CertTemplate& ca()
    {
        isCa = true;
        return *this;
    }
};

// A version 3 certificate for subjectKey, signed with SHA-256 by issuerKey in
// the name of issuerCert; both null make it self-signed.
CertPtr makeCertificate(const CertTemplate& tmpl, EVP_PKEY* subjectKey, X509* issuerCert,
                        EVP_PKEY* issuerKey);

std::string toPem(X509* cert);
Bytes toDer(X509* cert);

Bytes sha256(const Bytes& data);

// DER of an ICAO LDS security object: version 0, the hash algorithm and one
// (data group number, hash) pair per entry, ascending by number.
Bytes ldsSecurityObject(const std::string& hashAlgorithmOid, const std::map<int, Bytes>& dataGroupHashes);

struct SignOptions {
    std::string eContentType = kLdsSecurityObjectOid;
    bool includeSignerCert = true;
    std::vector<X509*> extraCerts;  // added to the certificate set as well
    // Further signers (certificate and key), each with a signer info of its own.
    std::vector<std::pair<X509*, EVP_PKEY*>> extraSigners;
    bool detached = false;  // leave the content out of the structure

    SignOptions& withoutSignerCert()
    {
        includeSignerCert = false;
        return *this;
    }
    SignOptions& addCert(X509* cert)
    {
        extraCerts.push_back(cert);
        return *this;
    }
    SignOptions& addSigner(X509* cert, EVP_PKEY* key)
    {
        extraSigners.emplace_back(cert, key);
        return *this;
    }
    SignOptions& detachedContent()
    {
        detached = true;
        return *this;
    }
};

// DER of a CMS ContentInfo holding SignedData over content, signed by signer/key.
Bytes signedData(const Bytes& content, X509* signer, EVP_PKEY* key, const SignOptions& options = {});
// DER of SignedData that carries certs and content but no signer info.
Bytes unsignedSignedData(const Bytes& content, const std::vector<X509*>& certs);
// DER of a ContentInfo of type id-data (not signed data).
Bytes dataContentInfo(const Bytes& content);

// The same structure as PEM ("-----BEGIN PKCS7-----").
std::string pkcs7Pem(const Bytes& contentInfoDer);
// As S/MIME: application/pkcs7-mime for embedded content; with detachedContent,
// multipart/signed with that content as its first part (the structure must be detached).
std::string smime(const Bytes& contentInfoDer, const Bytes* detachedContent = nullptr);

// EF.SOD as read from the chip: tag 77, DER length, the ContentInfo.
Bytes efSodFile(const Bytes& contentInfoDer);

// Where of bytes equal to needle first start inside haystack (npos when absent);
// used to change one byte of the signed content in place.
size_t findBytes(const Bytes& haystack, const Bytes& needle);

// A fresh folder for this test program's files (below $BRELM_TEST_HOME when
// set, else the system's temporary folder) and a file written into it.
std::string tempFolder();
std::string writeFile(const std::string& name, const std::string& content);

}  // namespace testpki
