#include "tests/chip_reading/support/test_pki.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testpki {
namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free_all(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

[[noreturn]] void fail(const std::string& what)
{
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    ERR_clear_error();
    throw std::runtime_error("test PKI: " + what + " (" + buf + ")");
}

void check(bool ok, const char* what)
{
    if (!ok) fail(what);
}

BioPtr memBio()
{
    BioPtr b(BIO_new(BIO_s_mem()));
    check(b != nullptr, "BIO_new");
    return b;
}

BioPtr readBio(const Bytes& bytes)
{
    BioPtr b(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    check(b != nullptr, "BIO_new_mem_buf");
    return b;
}

Bytes bioBytes(BIO* b)
{
    char* data = nullptr;
    long len = BIO_get_mem_data(b, &data);
    return len > 0 ? Bytes(data, data + len) : Bytes{};
}

CmsPtr readCms(const Bytes& der)
{
    BioPtr in = readBio(der);
    CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
    check(cms != nullptr, "d2i_CMS_bio");
    return cms;
}

Bytes cmsDer(CMS_ContentInfo* cms)
{
    BioPtr out = memBio();
    check(i2d_CMS_bio(out.get(), cms) == 1, "i2d_CMS_bio");
    return bioBytes(out.get());
}

// DER pieces for the LDS security object.
Bytes derLength(size_t len)
{
    if (len < 0x80) return {static_cast<uint8_t>(len)};
    Bytes digits;
    for (size_t v = len; v; v >>= 8) digits.insert(digits.begin(), static_cast<uint8_t>(v & 0xFF));
    Bytes out{static_cast<uint8_t>(0x80 | digits.size())};
    out.insert(out.end(), digits.begin(), digits.end());
    return out;
}

Bytes tlv(uint8_t tag, const Bytes& value)
{
    Bytes out{tag};
    Bytes len = derLength(value.size());
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes derInteger(int value)
{
    Bytes digits;
    unsigned v = static_cast<unsigned>(value);
    do {
        digits.insert(digits.begin(), static_cast<uint8_t>(v & 0xFF));
        v >>= 8;
    } while (v);
    if (digits.front() & 0x80) digits.insert(digits.begin(), 0);
    return tlv(0x02, digits);
}

Bytes derOid(const std::string& dotted)
{
    ASN1_OBJECT* obj = OBJ_txt2obj(dotted.c_str(), 1);
    check(obj != nullptr, "OBJ_txt2obj");
    unsigned char* der = nullptr;
    int len = i2d_ASN1_OBJECT(obj, &der);
    ASN1_OBJECT_free(obj);
    check(len > 0, "i2d_ASN1_OBJECT");
    Bytes out(der, der + len);
    OPENSSL_free(der);
    return out;
}

void setName(X509_NAME* name, const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        const size_t eq = part.find('=');
        check(eq != std::string::npos, "name part without '='");
        const std::string value = part.substr(eq + 1);
        check(
            X509_NAME_add_entry_by_txt(name, part.substr(0, eq).c_str(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1,
            "X509_NAME_add_entry_by_txt");
        start = end + 1;
    }
}

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value)
{
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    check(ext != nullptr, "X509V3_EXT_conf_nid");
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(ok == 1, "X509_add_ext");
}

void setTime(ASN1_TIME* field, const std::string& exact, long days)
{
    if (!exact.empty())
        check(ASN1_TIME_set_string_X509(field, exact.c_str()) == 1, "ASN1_TIME_set_string_X509");
    else
        check(X509_time_adj_ex(field, static_cast<int>(days), 0, nullptr) != nullptr, "X509_time_adj_ex");
}

}  // namespace

KeyPtr makeEcKey(const std::string& curve, bool explicitParams)
{
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    check(ctx != nullptr, "EVP_PKEY_CTX_new_from_name");
    check(EVP_PKEY_keygen_init(ctx.get()) == 1, "EVP_PKEY_keygen_init");
    std::string group = curve;
    std::string encoding = explicitParams ? OSSL_PKEY_EC_ENCODING_EXPLICIT : OSSL_PKEY_EC_ENCODING_GROUP;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group.data(), 0),
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_EC_ENCODING, encoding.data(), 0),
        OSSL_PARAM_construct_end(),
    };
    check(EVP_PKEY_CTX_set_params(ctx.get(), params) == 1, "EVP_PKEY_CTX_set_params");
    EVP_PKEY* key = nullptr;
    check(EVP_PKEY_generate(ctx.get(), &key) == 1, "EVP_PKEY_generate");
    return KeyPtr(key);
}

KeyPtr makeRsaKey(int bits)
{
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
    check(key != nullptr, "EVP_RSA_gen");
    return KeyPtr(key);
}

CertPtr makeCertificate(const CertTemplate& tmpl, EVP_PKEY* subjectKey, X509* issuerCert, EVP_PKEY* issuerKey)
{
    CertPtr cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509* x = cert.get();
    check(X509_set_version(x, X509_VERSION_3) == 1, "X509_set_version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(x), tmpl.serial) == 1, "ASN1_INTEGER_set");
    setName(X509_get_subject_name(x), tmpl.subject);
    check(X509_set_issuer_name(
              x, issuerCert ? X509_get_subject_name(issuerCert) : X509_get_subject_name(x)) == 1,
          "X509_set_issuer_name");
    setTime(X509_getm_notBefore(x), tmpl.notBefore, tmpl.fromDays);
    setTime(X509_getm_notAfter(x), tmpl.notAfter, tmpl.toDays);
    check(X509_set_pubkey(x, subjectKey) == 1, "X509_set_pubkey");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuerCert ? issuerCert : x, x, nullptr, nullptr, 0);
    if (tmpl.isCa) {
        addExtension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(x, &ctx, NID_key_usage, "critical,digitalSignature");
    }
    addExtension(x, &ctx, NID_subject_key_identifier, "hash");
    if (issuerCert) addExtension(x, &ctx, NID_authority_key_identifier, "keyid");

    check(X509_sign(x, issuerKey ? issuerKey : subjectKey, EVP_sha256()) > 0, "X509_sign");
    // Handed out as decoded from DER, like every certificate the library meets:
    // OpenSSL judges some properties (explicit curve parameters) on the decoded key only.
    const Bytes der = toDer(x);
    const unsigned char* p = der.data();
    CertPtr decoded(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    check(decoded != nullptr, "d2i_X509");
    return decoded;
}

std::string toPem(X509* cert)
{
    BioPtr out = memBio();
    check(PEM_write_bio_X509(out.get(), cert) == 1, "PEM_write_bio_X509");
    Bytes b = bioBytes(out.get());
    return std::string(b.begin(), b.end());
}

Bytes toDer(X509* cert)
{
    unsigned char* der = nullptr;
    int len = i2d_X509(cert, &der);
    check(len > 0, "i2d_X509");
    Bytes out(der, der + len);
    OPENSSL_free(der);
    return out;
}

Bytes sha256(const Bytes& data)
{
    Bytes out(32);
    unsigned int len = 0;
    check(EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr) == 1, "EVP_Digest");
    out.resize(len);
    return out;
}

Bytes ldsSecurityObject(const std::string& hashAlgorithmOid, const std::map<int, Bytes>& dataGroupHashes)
{
    Bytes hashes;
    for (const auto& [dg, hash] : dataGroupHashes) {
        Bytes pair = derInteger(dg);
        Bytes value = tlv(0x04, hash);
        pair.insert(pair.end(), value.begin(), value.end());
        Bytes seq = tlv(0x30, pair);
        hashes.insert(hashes.end(), seq.begin(), seq.end());
    }
    Bytes body = derInteger(0);
    Bytes alg = tlv(0x30, derOid(hashAlgorithmOid));
    body.insert(body.end(), alg.begin(), alg.end());
    Bytes list = tlv(0x30, hashes);
    body.insert(body.end(), list.begin(), list.end());
    return tlv(0x30, body);
}

Bytes signedData(const Bytes& content, X509* signer, EVP_PKEY* key, const SignOptions& options)
{
    unsigned flags = CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
    if (!options.includeSignerCert) flags |= CMS_NOCERTS;
    if (options.detached) flags |= CMS_DETACHED;
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    check(cms != nullptr, "CMS_sign");
    // Extra certificates first, then the signer.
    for (X509* extra : options.extraCerts) check(CMS_add1_cert(cms.get(), extra) == 1, "CMS_add1_cert");
    check(CMS_add1_signer(cms.get(), signer, key, EVP_sha256(), flags) != nullptr, "CMS_add1_signer");
    for (const auto& [cert, certKey] : options.extraSigners)
        check(CMS_add1_signer(cms.get(), cert, certKey, EVP_sha256(), flags) != nullptr, "CMS_add1_signer");
    ASN1_OBJECT* type = OBJ_txt2obj(options.eContentType.c_str(), 1);
    check(type != nullptr, "OBJ_txt2obj");
    const int typeSet = CMS_set1_eContentType(cms.get(), type);
    ASN1_OBJECT_free(type);
    check(typeSet == 1, "CMS_set1_eContentType");
    BioPtr in = readBio(content);
    check(CMS_final(cms.get(), in.get(), nullptr, flags) == 1, "CMS_final");
    return cmsDer(cms.get());
}

Bytes unsignedSignedData(const Bytes& content, const std::vector<X509*>& certs)
{
    STACK_OF(X509)* stack = sk_X509_new_null();
    check(stack != nullptr, "sk_X509_new_null");
    for (X509* c : certs) sk_X509_push(stack, c);
    BioPtr in = readBio(content);
    // Without signer PKCS7_sign makes a certificates-only structure that still carries the content.
    PKCS7* p7 = PKCS7_sign(nullptr, nullptr, stack, in.get(), PKCS7_BINARY);
    sk_X509_free(stack);
    check(p7 != nullptr, "PKCS7_sign");
    BioPtr out = memBio();
    const int ok = i2d_PKCS7_bio(out.get(), p7);
    PKCS7_free(p7);
    check(ok == 1, "i2d_PKCS7_bio");
    return bioBytes(out.get());
}

Bytes dataContentInfo(const Bytes& content)
{
    BioPtr in = readBio(content);
    CmsPtr cms(CMS_data_create(in.get(), CMS_BINARY));
    check(cms != nullptr, "CMS_data_create");
    return cmsDer(cms.get());
}

std::string pkcs7Pem(const Bytes& contentInfoDer)
{
    BioPtr in = readBio(contentInfoDer);
    PKCS7* p7 = d2i_PKCS7_bio(in.get(), nullptr);
    check(p7 != nullptr, "d2i_PKCS7_bio");
    BioPtr out = memBio();
    const int ok = PEM_write_bio_PKCS7(out.get(), p7);
    PKCS7_free(p7);
    check(ok == 1, "PEM_write_bio_PKCS7");
    Bytes b = bioBytes(out.get());
    return std::string(b.begin(), b.end());
}

std::string smime(const Bytes& contentInfoDer, const Bytes* detachedContent)
{
    CmsPtr cms = readCms(contentInfoDer);
    BioPtr out = memBio();
    BioPtr data;
    int flags = CMS_BINARY;
    if (detachedContent) {
        data = readBio(*detachedContent);
        // The structure is signed already: write it as it is, next to the content.
        flags |= CMS_DETACHED | CMS_REUSE_DIGEST;
    }
    check(SMIME_write_CMS(out.get(), cms.get(), data.get(), flags) == 1, "SMIME_write_CMS");
    Bytes b = bioBytes(out.get());
    return std::string(b.begin(), b.end());
}

Bytes efSodFile(const Bytes& contentInfoDer)
{
    Bytes out = tlv(0x77, contentInfoDer);
    return out;
}

size_t findBytes(const Bytes& haystack, const Bytes& needle)
{
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    return it == haystack.end() ? std::string::npos : static_cast<size_t>(it - haystack.begin());
}

namespace {

// The folder of this test program's files, removed when the program ends.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        const char* home = std::getenv("BRELM_TEST_HOME");
        std::filesystem::path base =
            home && *home ? std::filesystem::path(home) / "tmp" : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(base);
        std::string pattern = (base / "pki-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("test PKI: mkdtemp failed");
        path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string tempFolder()
{
    static const TempFolder folder;
    return folder.path;
}

std::string writeFile(const std::string& name, const std::string& content)
{
    const std::string path = tempFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("test PKI: cannot write " + path);
    return path;
}

}  // namespace testpki
