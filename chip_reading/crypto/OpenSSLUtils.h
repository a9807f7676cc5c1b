// Thin wrappers over libcrypto for everything X.509 and signed-data related
// in the chip library: OpenSSL's error texts, a certificate with its readable
// fields and validity test, a PKCS #7 / CMS signed-data object (EF.SOD's
// signature block) and a certificate store that checks a certificate against
// a PEM file of trusted CSCA certificates.
//
// Times: certificate validity times are UTC. NotBefore/NotAfter are date
// values (days from 1899-12-30) in UTC, and IsExpired compares both bounds
// with the current time converted to UTC, so the verdict does not depend on
// the machine's time zone. Callers should use IsExpired rather than compare
// NotBefore/NotAfter with the local clock themselves.
//
// OpenSSL's error queue is per thread: the error texts must be read on the
// thread whose OpenSSL call failed.
#pragma once

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip_reading/tlv/chip_data_error.h"
#include "platform/clock.h"

namespace sorvane {

using TSSLDataBuf = std::vector<uint8_t>;

// The form of a PKCS #7 input for TPKCS7::Open.
enum class TEncoding { Auto, PEM, DER, SMIME, NETSCAPE, PKCS12 };

// The earliest queued OpenSSL error (taken off the queue) as "<code> : <text>";
// code 0 when the queue is empty.
std::string openSSLErrorText();
// Every queued error as OpenSSL prints them, lines ended by CR LF; empties the queue.
std::string openSSLErrorStack();

// An error of these wrappers. OpenSSLError is the earliest queued OpenSSL
// error when the exception is made (taken off the queue, 0 when none), and
// OpenSSLErrorMessage its text in the form of openSSLErrorText.
class EOpenSSL : public EChipDataError {
public:
    explicit EOpenSSL(const std::string& msg);
    unsigned long OpenSSLError() const { return fOpenSSLError; }
    const std::string& OpenSSLErrorMessage() const { return fOpenSSLErrorMessage; }

private:
    unsigned long fOpenSSLError = 0;
    std::string fOpenSSLErrorMessage;
};

// An ASN.1 UTCTime or GeneralizedTime as a date value in UTC (no zone shift).
// Throws EOpenSSL for a wrong type, a value too short or a non-digit field,
// and std::range_error for digits that make no valid date or time.
plat::DateValue asn1TimeToDateTime(const ASN1_TIME* time);

// The current time ("now" of the platform clock, which may be fixed) in UTC.
plat::DateValue currentUtcDateTime();

// One X.509 certificate. Each wrapper holds its own reference to the
// certificate, so a wrapper of a certificate that belongs to a TPKCS7 object
// can simply be destroyed: the PKCS #7 object keeps its own reference.
class TX509Certificate {
public:
    // Takes over one reference to cert (not null).
    explicit TX509Certificate(X509* cert);
    // A wrapper with a new reference to a certificate that stays another object's.
    static std::unique_ptr<TX509Certificate> borrow(X509* cert);
    ~TX509Certificate();
    TX509Certificate(const TX509Certificate&) = delete;
    TX509Certificate& operator=(const TX509Certificate&) = delete;

    // Distinguished names in OpenSSL's one-line form ("/C=NL/O=.../CN=...").
    std::string Issuer() const;
    std::string Subject() const;
    // The serial number in hexadecimal as OpenSSL writes it; empty when it cannot be read.
    std::string Serial() const;
    plat::DateValue NotBefore() const;  // UTC
    plat::DateValue NotAfter() const;   // UTC
    // True when now (in UTC) is before NotBefore or after NotAfter, or when a
    // bound holds digits that make no valid date or time.
    bool IsExpired() const;
    // OpenSSL's printed form, lines ended by CR LF.
    std::string Text() const;
    // PEM, lines ended by LF.
    std::string asPEM() const;

    X509* handle() const { return fCertificate; }

private:
    X509* fCertificate;
};

// A PKCS #7 signed-data structure (EF.SOD's signature block).
class TPKCS7 {
public:
    TPKCS7();
    ~TPKCS7();
    TPKCS7(const TPKCS7&) = delete;
    TPKCS7& operator=(const TPKCS7&) = delete;

    TEncoding Encoding() const { return fEncoding; }
    void setEncoding(TEncoding encoding) { fEncoding = encoding; }

    // Reads the structure in the form Encoding gives (Auto tries DER, PEM,
    // then S/MIME). Throws EOpenSSL "Unable to read PKCS7 file" when nothing
    // can be read; nothing is open then. Opening again replaces what was open.
    void Open(const uint8_t* buf, size_t len);
    void Open(const TSSLDataBuf& buf) { Open(buf.data(), buf.size()); }

    // The number of certificates carried, -1 when the structure has no certificate set.
    int32_t CountCertificate() const;
    // A new wrapper of the index-th certificate; throws EOpenSSL for an index out of range.
    std::unique_ptr<TX509Certificate> Certificate(int32_t index) const;

    // The whole encapsulated content (replaces data). Throws EOpenSSL when
    // nothing is open, the type is not signed data, the content is detached
    // and absent, or there are no signer infos.
    void GetContent(TSSLDataBuf& data) const;

    // 1 when the signature over the embedded content verifies with the signer
    // certificate carried in the structure (the signer's chain is not checked
    // here); 0 otherwise, also for bytes that are no CMS structure in DER.
    // With signer given: on 1 and exactly one signer, *signer becomes the
    // certificate whose key verified the signature (the one to check against
    // the trust store); otherwise it is reset.
    int32_t VerifyNew(std::unique_ptr<TX509Certificate>* signer = nullptr) const;

private:
    TSSLDataBuf fRawDerData;  // the bytes of the open structure (none after a failed Open)
    TEncoding fEncoding = TEncoding::Auto;
    PKCS7* fPkcs7 = nullptr;            // owned
    STACK_OF(X509) * fCerts = nullptr;  // inside fPkcs7, not owned
    bool fHasDetachedData = false;      // S/MIME input carried detached content
    TSSLDataBuf fDetachedData;

    void close();
};

// A store of trusted certificates, loaded from a PEM file or from PEM text.
class TX509CertStore {
public:
    // Throws EOpenSSL "Error creating X509_STORE." when the store cannot be made.
    TX509CertStore();
    ~TX509CertStore();
    TX509CertStore(const TX509CertStore&) = delete;
    TX509CertStore& operator=(const TX509CertStore&) = delete;

    // Loads the PEM file into the store (a missing or unreadable file leaves
    // it without certificates) and verifies x509cert against it with
    // OpenSSL's default checks (chain to a trusted certificate, signatures,
    // validity now; no CRLs). 1 when it verifies, with issuerCert set to the
    // certificate that issued x509cert (from the store); 0 when it does not;
    // -1 when the check could not be set up. issuerCert is reset first.
    int32_t VerifyFromMasterFile(const std::string& filename, const TX509Certificate& x509cert,
                                 std::unique_ptr<TX509Certificate>& issuerCert);

    // Adds every certificate of a PEM text to the store; answers how many.
    int32_t addPemCertificates(const std::vector<uint8_t>& pem);
    // Verifies x509cert against the certificates in the store, as
    // VerifyFromMasterFile does after loading its file.
    int32_t Verify(const TX509Certificate& x509cert, std::unique_ptr<TX509Certificate>& issuerCert);

private:
    X509_STORE* cert_ctx;
};

}  // namespace sorvane
