#include "chip_reading/crypto/OpenSSLUtils.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

namespace sorvane {
namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free_all(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};

const uint8_t kNoBytes = 0;

// A read-only memory BIO over bytes that outlive it; rewinding it with
// BIO_reset goes back to the start (a writable memory BIO would be emptied).
BioPtr readOnlyBio(const TSSLDataBuf& bytes)
{
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    return BioPtr(BIO_new_mem_buf(bytes.empty() ? &kNoBytes : bytes.data(), static_cast<int>(bytes.size())));
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    if (len <= 0 || !data) return {};
    return std::string(data, static_cast<size_t>(len));
}

std::string lfToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string errorTextFor(unsigned long code)
{
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return std::to_string(code) + " : " + buf;
}

// The PEM readers would otherwise ask on the terminal for the password of an
// encrypted block; input from a chip must never stall the read thread.
int noPassword(char*, int, int, void*)
{
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The fields of an ASN.1 time as written (UTC for the "Z" form that
// certificates use).
plat::DateParts asn1TimeParts(const ASN1_TIME* time)
{
    if (!time) throw EOpenSSL("Invalid ASN1 date format.");
    const int type = ASN1_STRING_type(time);
    if (type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME) throw EOpenSSL("Invalid ASN1 date format.");

    // Certificates never hold longer values; the rest is cut off.
    char buf[32] = {};
    int len = ASN1_STRING_length(time);
    if (len < 0) len = 0;
    if (len > 31) len = 31;
    const unsigned char* data = ASN1_STRING_get0_data(time);
    if (data && len > 0) std::copy(data, data + len, buf);

    auto field = [&](int pos) {
        if (!isDigit(buf[pos]) || !isDigit(buf[pos + 1]))
            throw EOpenSSL("Invalid ASN1 date format (invalid char).");
        return (buf[pos] - '0') * 10 + (buf[pos + 1] - '0');
    };
    auto seconds = [&](int pos) {
        return isDigit(buf[pos]) && isDigit(buf[pos + 1]) ? (buf[pos] - '0') * 10 + (buf[pos + 1] - '0') : 0;
    };

    plat::DateParts p;
    if (type == V_ASN1_UTCTIME) {
        if (len < 10) throw EOpenSSL("Invalid ASN1 UTC date format (too short).");
        const int yy = field(0);
        p.year = yy < 50 ? 2000 + yy : 1900 + yy;
        p.month = field(2);
        p.day = field(4);
        p.hour = field(6);
        p.minute = field(8);
        p.second = seconds(10);
    } else {
        if (len < 12) throw EOpenSSL("Invalid ASN1 generic date format (too short).");
        p.year = field(0) * 100 + field(2);
        p.month = field(4);
        p.day = field(6);
        p.hour = field(8);
        p.minute = field(10);
        p.second = seconds(12);
    }
    return p;
}

// Seconds since the epoch of an ASN.1 time (the same checks as asn1TimeToDateTime).
time_t asn1TimeSeconds(const ASN1_TIME* time)
{
    const plat::DateParts p = asn1TimeParts(time);
    if (!plat::encodeDateTime(p)) throw std::range_error("Invalid date or time in ASN1 time value.");
    std::tm t = plat::tmOf(p);
    return ::timegm(&t);
}

// "Now" of the platform clock as an instant. The clock gives local time; when
// it is not fixed it equals the system clock, whose instant is taken as it is
// (no round trip through local time, which is ambiguous when clocks go back).
time_t currentUtcSeconds()
{
    const plat::DateValue nowLocal = plat::now();
    const time_t real = ::time(nullptr);
    std::tm lt{};
    ::localtime_r(&real, &lt);
    const auto realLocal = plat::encodeDateTime(plat::partsOf(lt));
    if (realLocal && std::fabs(*realLocal - nowLocal) * 86400.0 < 2.0) return real;
    return plat::localSecondsOf(nowLocal);
}

// OpenSSL 3 refuses every certificate of a chain whose EC key carries explicit
// curve parameters; many CSCA and document signer certificates do, and they
// were accepted before. Only that error is forgiven.
int acceptExplicitCurveParams(int ok, X509_STORE_CTX* ctx)
{
    if (!ok && X509_STORE_CTX_get_error(ctx) == X509_V_ERR_EC_KEY_EXPLICIT_PARAMS) {
        X509_STORE_CTX_set_error(ctx, X509_V_OK);
        return 1;
    }
    return ok;
}

}  // namespace

std::string openSSLErrorText()
{
    return errorTextFor(ERR_get_error());
}

std::string openSSLErrorStack()
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    ERR_print_errors(bio.get());
    return lfToCrLf(bioText(bio.get()));
}

EOpenSSL::EOpenSSL(const std::string& msg) : EChipDataError(msg)
{
    // Code and text describe the same error.
    fOpenSSLError = ERR_get_error();
    fOpenSSLErrorMessage = errorTextFor(fOpenSSLError);
}

plat::DateValue asn1TimeToDateTime(const ASN1_TIME* time)
{
    const auto value = plat::encodeDateTime(asn1TimeParts(time));
    if (!value) throw std::range_error("Invalid date or time in ASN1 time value.");
    return *value;
}

plat::DateValue currentUtcDateTime()
{
    const time_t now = currentUtcSeconds();
    std::tm t{};
    ::gmtime_r(&now, &t);
    return plat::encodeDateTime(plat::partsOf(t)).value_or(0.0);
}

// ---------------------------------------------------------------- TX509Certificate

TX509Certificate::TX509Certificate(X509* cert) : fCertificate(cert)
{
    if (!cert) throw EOpenSSL("No certificate.");
}

std::unique_ptr<TX509Certificate> TX509Certificate::borrow(X509* cert)
{
    if (!cert) throw EOpenSSL("No certificate.");
    if (X509_up_ref(cert) != 1) throw EOpenSSL("No certificate.");
    return std::make_unique<TX509Certificate>(cert);
}

TX509Certificate::~TX509Certificate()
{
    X509_free(fCertificate);
}

std::string TX509Certificate::Issuer() const
{
    char buf[1024];
    if (!X509_NAME_oneline(X509_get_issuer_name(fCertificate), buf, sizeof buf)) return {};
    return buf;
}

std::string TX509Certificate::Subject() const
{
    char buf[1024];
    if (!X509_NAME_oneline(X509_get_subject_name(fCertificate), buf, sizeof buf)) return {};
    return buf;
}

std::string TX509Certificate::Serial() const
{
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(fCertificate), nullptr);
    if (!bn) return {};
    char* hex = BN_bn2hex(bn);
    BN_free(bn);
    if (!hex) return {};
    std::string result(hex);
    OPENSSL_free(hex);
    return result;
}

plat::DateValue TX509Certificate::NotBefore() const
{
    return asn1TimeToDateTime(X509_get0_notBefore(fCertificate));
}

plat::DateValue TX509Certificate::NotAfter() const
{
    return asn1TimeToDateTime(X509_get0_notAfter(fCertificate));
}

bool TX509Certificate::IsExpired() const
{
    // A validity bound that is no real date or time (the certificate comes
    // from the chip) cannot show the certificate valid: it counts as expired
    // instead of ending the file's decoding with an error of its own kind.
    time_t notBefore = 0;
    time_t notAfter = 0;
    try {
        notBefore = asn1TimeSeconds(X509_get0_notBefore(fCertificate));
        notAfter = asn1TimeSeconds(X509_get0_notAfter(fCertificate));
    } catch (const std::range_error&) {
        return true;
    }
    const time_t now = currentUtcSeconds();
    return now < notBefore || now > notAfter;
}

std::string TX509Certificate::Text() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) throw EOpenSSL("Unable to create a file handle.");
    X509_print(bio.get(), fCertificate);
    return lfToCrLf(bioText(bio.get()));
}

std::string TX509Certificate::asPEM() const
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) throw EOpenSSL("Unable to create a file handle.");
    PEM_write_bio_X509(bio.get(), fCertificate);
    return bioText(bio.get());
}

// ---------------------------------------------------------------- TPKCS7

TPKCS7::TPKCS7() = default;

TPKCS7::~TPKCS7()
{
    close();
}

void TPKCS7::close()
{
    PKCS7_free(fPkcs7);
    fPkcs7 = nullptr;
    fCerts = nullptr;
    fHasDetachedData = false;
    fDetachedData.clear();
}

void TPKCS7::Open(const uint8_t* buf, size_t len)
{
    close();
    if (buf && len > 0)
        fRawDerData.assign(buf, buf + len);
    else
        fRawDerData.clear();

    BioPtr bio = readOnlyBio(fRawDerData);
    if (!bio) throw EOpenSSL("Unable to create a file handle.");

    // The failed attempts of the automatic mode leave errors that mean nothing
    // once another form was read.
    ERR_set_mark();
    const bool automatic = fEncoding == TEncoding::Auto;
    PKCS7* p7 = nullptr;
    if (automatic || fEncoding == TEncoding::DER) {
        p7 = d2i_PKCS7_bio(bio.get(), nullptr);
        if (!p7 && automatic) BIO_reset(bio.get());
    }
    if ((!p7 && automatic) || fEncoding == TEncoding::PEM) {
        p7 = PEM_read_bio_PKCS7(bio.get(), nullptr, noPassword, nullptr);
        if (!p7 && automatic) BIO_reset(bio.get());
    }
    if ((!p7 && automatic) || fEncoding == TEncoding::SMIME) {
        BIO* content = nullptr;
        p7 = SMIME_read_PKCS7(bio.get(), &content);
        if (content) {
            BioPtr owned(content);
            if (p7) {
                fHasDetachedData = true;
                uint8_t piece[4096];
                int n;
                while ((n = BIO_read(content, piece, sizeof piece)) > 0)
                    fDetachedData.insert(fDetachedData.end(), piece, piece + n);
            }
        }
    }
    if (!p7) {
        // Nothing is open now, so nothing is left to verify either.
        fRawDerData.clear();
        fHasDetachedData = false;
        fDetachedData.clear();
        // The exception takes the first error; the rest of the attempts' errors
        // would only mislead a later reader of the queue.
        EOpenSSL error("Unable to read PKCS7 file");
        ERR_pop_to_mark();
        throw error;
    }
    ERR_pop_to_mark();

    fPkcs7 = p7;
    // The content of a ContentInfo is optional, so a signed-data object may be empty.
    switch (OBJ_obj2nid(p7->type)) {
        case NID_pkcs7_signed:
            if (p7->d.sign) fCerts = p7->d.sign->cert;
            break;
        case NID_pkcs7_signedAndEnveloped:
            if (p7->d.signed_and_enveloped) fCerts = p7->d.signed_and_enveloped->cert;
            break;
        default:
            break;
    }
}

int32_t TPKCS7::CountCertificate() const
{
    return fCerts ? sk_X509_num(fCerts) : -1;
}

std::unique_ptr<TX509Certificate> TPKCS7::Certificate(int32_t index) const
{
    if (index < 0 || index >= CountCertificate()) throw EOpenSSL("Certificate index out of range.");
    return TX509Certificate::borrow(sk_X509_value(fCerts, index));
}

void TPKCS7::GetContent(TSSLDataBuf& data) const
{
    data.clear();
    if (!fPkcs7) throw EOpenSSL("No PKCS7 content.");
    if (OBJ_obj2nid(fPkcs7->type) != NID_pkcs7_signed) throw EOpenSSL("Wrong PKCS7 format.");
    // A signed-data object without content counts as detached.
    if (PKCS7_get_detached(fPkcs7) && !fHasDetachedData) throw EOpenSSL("PKCS7 has no content.");
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(fPkcs7);
    if (!signers || sk_PKCS7_SIGNER_INFO_num(signers) <= 0) throw EOpenSSL("No signature data.");

    // A fresh reader over the detached bytes each time, so the content can be
    // read more than once.
    BioPtr detached;
    if (fHasDetachedData) {
        detached = readOnlyBio(fDetachedData);
        if (!detached) throw EOpenSSL("Unable to create a file handle.");
    }
    BIO* chain = PKCS7_dataInit(fPkcs7, detached.get());
    if (!chain) throw EOpenSSL("Unable to read PKCS7 content.");
    (void)detached.release();  // now the last link of chain
    BioPtr owned(chain);

    uint8_t piece[4097];
    int n;
    while ((n = BIO_read(chain, piece, sizeof piece)) > 0) data.insert(data.end(), piece, piece + n);
}

int32_t TPKCS7::VerifyNew(std::unique_ptr<TX509Certificate>* signer) const
{
    if (signer) signer->reset();
    BioPtr bio = readOnlyBio(fRawDerData);
    if (!bio) return 0;

    // The answer is the result alone; the queue is left as it was.
    ERR_set_mark();
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(bio.get(), nullptr));
    int32_t result = 0;
    if (cms && CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY) == 1) {
        result = 1;
        if (signer) {
            STACK_OF(X509)* certs = CMS_get0_signers(cms.get());
            if (sk_X509_num(certs) == 1 && sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) == 1)
                *signer = TX509Certificate::borrow(sk_X509_value(certs, 0));
            sk_X509_free(certs);
        }
    }
    ERR_pop_to_mark();
    return result;
}

// ---------------------------------------------------------------- TX509CertStore

TX509CertStore::TX509CertStore() : cert_ctx(X509_STORE_new())
{
    if (!cert_ctx) throw EOpenSSL("Error creating X509_STORE.");
    X509_STORE_set_verify_cb(cert_ctx, acceptExplicitCurveParams);
}

TX509CertStore::~TX509CertStore()
{
    X509_STORE_free(cert_ctx);
}

int32_t TX509CertStore::VerifyFromMasterFile(const std::string& filename, const TX509Certificate& x509cert,
                                             std::unique_ptr<TX509Certificate>& issuerCert)
{
    issuerCert.reset();
    ERR_set_mark();
    struct PopMark {
        ~PopMark() { ERR_pop_to_mark(); }
    } popMark;

    X509_LOOKUP* lookup = X509_STORE_add_lookup(cert_ctx, X509_LOOKUP_file());
    if (!lookup) return -1;
    // A missing or unreadable file leaves the store as it is; the check below then fails.
    X509_LOOKUP_load_file(lookup, filename.c_str(), X509_FILETYPE_PEM);
    return Verify(x509cert, issuerCert);
}

int32_t TX509CertStore::addPemCertificates(const std::vector<uint8_t>& pem)
{
    ERR_set_mark();
    BioPtr bio = readOnlyBio(pem);
    int32_t added = 0;
    while (bio) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!cert) break;
        if (X509_STORE_add_cert(cert_ctx, cert) == 1) ++added;
        X509_free(cert);
    }
    ERR_pop_to_mark();
    return added;
}

int32_t TX509CertStore::Verify(const TX509Certificate& x509cert,
                               std::unique_ptr<TX509Certificate>& issuerCert)
{
    issuerCert.reset();
    ERR_set_mark();
    struct PopMark {
        ~PopMark() { ERR_pop_to_mark(); }
    } popMark;

    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx) return -1;
    if (X509_STORE_CTX_init(ctx.get(), cert_ctx, x509cert.handle(), nullptr) != 1) return -1;
    // Validity is judged at "now" of the platform clock, like IsExpired.
    X509_STORE_CTX_set_time(ctx.get(), 0, currentUtcSeconds());

    if (X509_verify_cert(ctx.get()) != 1) return 0;
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
    const int depth = sk_X509_num(chain);
    // The issuer is the next link; a trusted self-signed certificate is its own issuer.
    X509* issuer = depth > 1 ? sk_X509_value(chain, 1) : depth == 1 ? sk_X509_value(chain, 0) : nullptr;
    if (issuer) issuerCert = TX509Certificate::borrow(issuer);
    return 1;
}

}  // namespace sorvane
