// DER made with OpenSSL 3 at test time: keys, SubjectPublicKeyInfos and
// certificates (valid from now for ten years, so nothing expires).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace asn1test {

using Bytes = std::vector<uint8_t>;

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

Pkey makeRsaKey(unsigned bits);
// An EC key on a named curve; explicit: the SPKI carries the curve's
// parameters instead of its name; compressed: the point in compressed form.
Pkey makeEcKey(const std::string& curve, bool explicitParams = false, bool compressed = false);
Pkey makeEd25519Key();

Bytes spkiDer(EVP_PKEY* key);
Bytes certDer(X509* cert);

// A certificate for subjectKey signed by issuerKey (self-signed when issuer
// is null), with a UTF-8 common name, a country, basic constraints, key usage
// and a subject key identifier. notAfter may be given as GeneralizedTime text.
Cert makeCert(EVP_PKEY* subjectKey, const std::string& commonName, EVP_PKEY* issuerKey, X509* issuer, bool ca,
              const std::string& notAfter = "");

Bytes hex(const std::string& text);  // "30 03 02 01 05" -> bytes

}  // namespace asn1test
