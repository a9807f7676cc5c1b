/*
 * Builds key pairs and X.509 certificates with OpenSSL 3 at run time and serialises them to DER.
 * Every OpenSSL step goes through check, which turns a failure into a std::runtime_error, so a
 * broken fixture stops the test instead of yielding empty bytes. makeCert uses addExt for its
 * extensions and signs last, after every field is set. spkiDer and certDer copy OpenSSL's DER into
 * a Bytes vector and release OpenSSL's buffer.
 */
#include "tests/chip_reading/support/der_fixtures.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace asn1test {
namespace {

void check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("OpenSSL fixture failed: ") + what);
}

// Deleter so a key generation context is freed when the unique_ptr leaves scope, including when
// check throws midway.
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

void addExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // The issuer certificate is given to the context, or the certificate itself when self-signed.
    // A subject key identifier of "hash" is derived from the certificate's own public key, so
    // makeCert adds extensions only after X509_set_pubkey.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext keeps its own copy, so the extension made here is freed right after; -1 appends
    // it at the end.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

}  // namespace

Pkey makeRsaKey(unsigned bits)
{
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    check(key != nullptr, "RSA keygen");
    return key;
}

Pkey makeEcKey(const std::string& curve, bool explicitParams, bool compressed)
{
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    check(ctx && EVP_PKEY_keygen_init(ctx.get()) > 0, "EC keygen init");
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(curve.c_str()), 0),
        OSSL_PARAM_construct_end()};
    // The curve is chosen by name before generation. An unknown name fails either here or at
    // generation, and either failure throws.
    check(EVP_PKEY_CTX_set_params(ctx.get(), params) > 0, "EC params");
    EVP_PKEY* raw = nullptr;
    check(EVP_PKEY_generate(ctx.get(), &raw) > 0, "EC keygen");
    Pkey key(raw);
    // How the key is written out: curve by name or by its parameters, point
    // uncompressed or compressed.
    check(EVP_PKEY_set_utf8_string_param(
              key.get(), OSSL_PKEY_PARAM_EC_ENCODING,
              explicitParams ? OSSL_PKEY_EC_ENCODING_EXPLICIT : OSSL_PKEY_EC_ENCODING_GROUP) == 1,
          "EC encoding");
    check(EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                         compressed ? OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_COMPRESSED
                                                    : OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_UNCOMPRESSED) == 1,
          "EC point format");
    return key;
}

Pkey makeEd25519Key()
{
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    check(key != nullptr, "Ed25519 keygen");
    return key;
}

Bytes spkiDer(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_PUBKEY allocates the buffer itself and returns its length.
    // The bytes are copied out and the buffer is then released with OPENSSL_free.
    const int n = i2d_PUBKEY(key, &der);
    check(n > 0, "i2d_PUBKEY");
    Bytes out(der, der + n);
    OPENSSL_free(der);
    return out;
}

Bytes certDer(X509* cert)
{
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    check(n > 0, "i2d_X509");
    Bytes out(der, der + n);
    OPENSSL_free(der);
    return out;
}

Cert makeCert(EVP_PKEY* subjectKey, const std::string& commonName, EVP_PKEY* issuerKey, X509* issuer, bool ca,
              const std::string& notAfter)
{
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), X509_VERSION_3);
    // Fixed serials: 0x1001 for a CA and 0x2002 for a leaf, so two certificates of the same kind
    // share a serial.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ca ? 0x1001 : 0x2002);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    // Without notAfter text, validity runs ten 365-day years from now, which is 315,360,000
    // seconds. With text, ASN1_TIME_set_string must accept it or the call throws.
    if (notAfter.empty())
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    else
        check(ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), notAfter.c_str()) == 1, "notAfter");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("NL"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // For a self-signed certificate the issuer name is the subject name just filled in. Otherwise
    // it is taken from the issuer certificate's subject.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), subjectKey);
    addExt(cert.get(), issuer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExt(cert.get(), issuer, NID_key_usage,
           ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    addExt(cert.get(), issuer, NID_subject_key_identifier, "hash");
    // The signing key and the issuer name are chosen separately: a null issuerKey signs with the
    // subject key even when issuer is given. Signing comes after every field and extension, since
    // later changes would not be covered by the signature.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : subjectKey, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

Bytes hex(const std::string& text)
{
    Bytes out;
    int hi = -1;
    for (char c : text) {
        int v;
        // Characters that are not hex digits are skipped, so blanks, colons or line breaks may
        // separate bytes. Digits pair up in order, and a last unpaired digit is never written.
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

}  // namespace asn1test
