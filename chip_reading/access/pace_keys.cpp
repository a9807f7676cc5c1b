/*
 * Turns PACE's key material into OpenSSL 3 EVP_PKEY objects and back, using OSSL_PARAM lists
 * rather than the deprecated EC_KEY and DH calls. The anonymous helpers do the EC work: groupOf
 * recovers a key's curve, pointBytes and pointFromBytes move points to and from octets, and
 * keyOnGroup builds a parameters-only, public or full key on a curve. The public functions build
 * on them for the shared secret, public-key encoding, fixed-scalar and fresh key pairs, and the
 * generic mapping, which ends in a key carrying the mapped curve as explicit parameters. OpenSSL
 * objects are held by unique_ptrs with their matching free calls, so early returns release what
 * was allocated.
 */
#include "chip_reading/access/pace_keys.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>

#include "chip_reading/crypto/OpenSSLUtils.h"

namespace sorvane {

namespace {

// Lets unique_ptr call an OpenSSL free function given as a template argument, so no function
// pointer is stored; BnPtr uses BN_clear_free, which wipes the value first, as private scalars
// pass through it.
template <typename T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using BldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The key's curve, named or explicit as the key holds it.
GroupPtr groupOf(const EVP_PKEY* key)
{
    // Only the domain parameters are exported, and EC_GROUP_new_from_params builds the curve from
    // them; a non-EC key or a failed export gives null.
    OSSL_PARAM* raw = nullptr;
    if (!isEcKey(key) || EVP_PKEY_todata(key, EVP_PKEY_KEY_PARAMETERS, &raw) != 1) return nullptr;
    ParamsPtr params(raw);
    return GroupPtr(EC_GROUP_new_from_params(params.get(), nullptr, nullptr));
}

// Two calls: the first, with no buffer, asks for the length (65 bytes on a 256-bit curve: 04, X,
// Y), and the second fills it. An empty result means failure to every caller here.
std::vector<uint8_t> pointBytes(const EC_GROUP* group, const EC_POINT* point)
{
    const std::size_t n =
        EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, nullptr);
    if (n == 0) return {};
    std::vector<uint8_t> out(n);
    if (EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, out.data(), n, nullptr) != n)
        return {};
    return out;
}

// Empty input and the point at infinity are refused as well, so callers get only a finite point on
// group or null.
PointPtr pointFromBytes(const EC_GROUP* group, std::span<const uint8_t> bytes)
{
    PointPtr point(EC_POINT_new(group));
    // oct2point refuses a point that is not on the curve.
    if (!point || bytes.empty() ||
        EC_POINT_oct2point(group, point.get(), bytes.data(), bytes.size(), nullptr) != 1 ||
        EC_POINT_is_at_infinity(group, point.get()))
        return nullptr;
    return point;
}

// An EC key on group: parameters only, a public key, or a key pair. A
// group without a curve name goes to OpenSSL as explicit parameters, so a
// mapped generator is kept rather than replaced by the named curve's.
TEvpPKeyPtr keyOnGroup(const EC_GROUP* group, const BIGNUM* priv, const EC_POINT* pub)
{
    // p, a and b are used only on the explicit branch but are allocated up front, so one null
    // check covers them all.
    BldPtr bld(OSSL_PARAM_BLD_new());
    BnCtxPtr ctx(BN_CTX_new());
    BnPtr p(BN_new()), a(BN_new()), b(BN_new());
    if (!bld || !ctx || !p || !a || !b) return nullptr;
    std::vector<uint8_t> generator, pubBytes;
    // The explicit branch always declares a prime field, so only prime curves can be described
    // this way.
    const int nid = EC_GROUP_get_curve_name(group);
    bool ok = true;
    if (nid != NID_undef) {
        ok = OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid), 0) == 1;
    } else {
        // generator and pubBytes live at function scope because the builder reads pushed buffers
        // only when OSSL_PARAM_BLD_to_param runs further down.
        generator = pointBytes(group, EC_GROUP_get0_generator(group));
        ok = EC_GROUP_get_curve(group, p.get(), a.get(), b.get(), ctx.get()) == 1 && !generator.empty() &&
             OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_EC_FIELD_TYPE, SN_X9_62_prime_field,
                                             0) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_P, p.get()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_A, a.get()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_B, b.get()) == 1 &&
             OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_EC_GENERATOR, generator.data(),
                                              generator.size()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_ORDER, EC_GROUP_get0_order(group)) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_COFACTOR, EC_GROUP_get0_cofactor(group)) ==
                 1;
    }
    // If the public point cannot be encoded, the whole key fails rather than coming back without
    // its public part.
    if (ok && pub) {
        pubBytes = pointBytes(group, pub);
        ok = !pubBytes.empty() && OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                                                   pubBytes.data(), pubBytes.size()) == 1;
    }
    if (ok && priv) ok = OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv) == 1;
    if (!ok) return nullptr;
    ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    // The selection follows what was pushed: priv gives a key pair, pub alone a public key, and
    // neither gives bare domain parameters, as used for the mapped curve.
    const int selection = priv ? EVP_PKEY_KEYPAIR : pub ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS;
    EVP_PKEY* out = nullptr;
    if (!params || !pctx || EVP_PKEY_fromdata_init(pctx.get()) != 1 ||
        EVP_PKEY_fromdata(pctx.get(), &out, selection, params.get()) != 1)
        return nullptr;
    return TEvpPKeyPtr(out);
}

// A key pair on group with the given private scalar: public = d * generator.
TEvpPKeyPtr keyPairFromScalar(const EC_GROUP* group, std::span<const uint8_t> scalar)
{
    // EC_POINT_mul with only the scalar computes d * G on group's own generator, so on a mapped
    // curve the public key is d * G'.
    BnPtr d(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
    PointPtr pub(EC_POINT_new(group));
    if (!d || !pub || EC_POINT_mul(group, pub.get(), d.get(), nullptr, nullptr, nullptr) != 1) return nullptr;
    return keyOnGroup(group, d.get(), pub.get());
}

// Minimal big-endian bytes: a DH public value whose top byte is zero comes out one byte shorter
// than the modulus, and a zero value gives an empty vector.
std::vector<uint8_t> bnBytes(const BIGNUM* bn)
{
    std::vector<uint8_t> out(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    return out;
}

}  // namespace

// OPENSSL_cleanse is used so the compiler cannot drop the writes as dead stores; the size is left
// unchanged.
void wipeSecret(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

bool isEcKey(const EVP_PKEY* key)
{
    return key && EVP_PKEY_is_a(key, "EC");
}

bool isDhKey(const EVP_PKEY* key)
{
    return key && (EVP_PKEY_is_a(key, "DH") || EVP_PKEY_is_a(key, "DHX"));
}

std::vector<uint8_t> deriveSharedSecret(EVP_PKEY* own, EVP_PKEY* peer, const TPaceErrorReporter& report)
{
    // Reports OpenSSL's queued error text, then clears the queue so a later report does not repeat
    // stale errors; report may be empty and is checked first.
    const auto fail = [&](const char* title) {
        if (report) report(title, openSSLErrorText());
        ERR_clear_error();
        return std::vector<uint8_t>{};
    };
    // A null own key skips creating the context and is reported as an init failure.
    PkeyCtxPtr ctx(own ? EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr) : nullptr);
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) return fail("CompShared-init");
    // The key derivation wants a DH secret at the full length of the modulus.
    if (isDhKey(own) && EVP_PKEY_CTX_set_dh_pad(ctx.get(), 1) != 1) return fail("CompShared-init");
    if (!peer || EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1) return fail("CompShared-setpeer");
    std::size_t len = 0;
    // The first call with no buffer gives the maximum length; the second may write fewer bytes,
    // hence the resize after it.
    if (EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1 || len == 0) return fail("CompShared-derive-len");
    std::vector<uint8_t> secret(len);
    // The partly filled buffer is wiped before it is dropped.
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &len) != 1) {
        wipeSecret(secret);
        return fail("CompShared-derive-data");
    }
    secret.resize(len);
    return secret;
}

std::vector<uint8_t> publicKeyBytes(const EVP_PKEY* key)
{
    // The stored public octets are decoded and then re-encoded, so the result is always
    // uncompressed, and a point off the curve or at infinity gives empty.
    if (isEcKey(key)) {
        GroupPtr group = groupOf(key);
        std::size_t n = 0;
        if (!group || EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &n) != 1)
            return {};
        std::vector<uint8_t> raw(n);
        if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, raw.data(), n, &n) != 1) return {};
        PointPtr point = pointFromBytes(group.get(), raw);
        return point ? pointBytes(group.get(), point.get()) : std::vector<uint8_t>{};
    }
    if (isDhKey(key)) {
        BIGNUM* raw = nullptr;
        if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PUB_KEY, &raw) != 1) return {};
        BnPtr pub(raw);
        return bnBytes(pub.get());
    }
    return {};
}

TEvpPKeyPtr publicKeyFromBytes(std::span<const uint8_t> bytes, const EVP_PKEY* templ)
{
    if (isEcKey(templ)) {
        GroupPtr group = groupOf(templ);
        if (!group) return nullptr;
        PointPtr point = pointFromBytes(group.get(), bytes);
        return point ? keyOnGroup(group.get(), nullptr, point.get()) : nullptr;
    }
    // The template's domain parameters are merged with the new public value and imported under the
    // template's own type name, so a DHX template yields a DHX key; empty bytes give none.
    if (isDhKey(templ) && !bytes.empty()) {
        OSSL_PARAM* raw = nullptr;
        if (EVP_PKEY_todata(templ, EVP_PKEY_KEY_PARAMETERS, &raw) != 1) return nullptr;
        ParamsPtr domain(raw);
        BnPtr pub(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
        BldPtr bld(OSSL_PARAM_BLD_new());
        if (!pub || !bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.get()) != 1)
            return nullptr;
        ParamsPtr pubParam(OSSL_PARAM_BLD_to_param(bld.get()));
        ParamsPtr all(pubParam ? OSSL_PARAM_merge(domain.get(), pubParam.get()) : nullptr);
        PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, EVP_PKEY_get0_type_name(templ), nullptr));
        EVP_PKEY* out = nullptr;
        if (!all || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
            EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_PUBLIC_KEY, all.get()) != 1)
            return nullptr;
        return TEvpPKeyPtr(out);
    }
    return nullptr;
}

std::string describeKey(const EVP_PKEY* key)
{
    // Failures of the two print calls are ignored, and whatever reached the memory BIO is
    // returned.
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!key || !bio) return "";
    EVP_PKEY_print_params(bio.get(), key, 0, nullptr);
    EVP_PKEY_print_public(bio.get(), key, 0, nullptr);
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's buffer, which is not NUL-terminated, so the copy is
    // bounded by n and done before bio is freed.
    const long n = BIO_get_mem_data(bio.get(), &data);
    std::string out;
    for (long i = 0; i < n; ++i) {
        if (data[i] == '\n') out += '\r';
        out += data[i];
    }
    return out;
}

TEvpPKeyPtr ecKeyPairFromScalar(int curveNid, std::span<const uint8_t> scalar)
{
    // An unknown curveNid yields no group and so no key.
    GroupPtr group(EC_GROUP_new_by_curve_name(curveNid));
    return group ? keyPairFromScalar(group.get(), scalar) : nullptr;
}

TEvpPKeyPtr ecKeyPairFromScalar(const EVP_PKEY* params, std::span<const uint8_t> scalar)
{
    // params' curve may be explicit, and the pair is then formed on its generator, for example G'
    // from the mapping.
    GroupPtr group = groupOf(params);
    return group ? keyPairFromScalar(group.get(), scalar) : nullptr;
}

TEvpPKeyPtr generateKeyPair(EVP_PKEY* params)
{
    // The context comes from params itself, so the new pair shares its domain, named or explicit;
    // a null params gives none.
    PkeyCtxPtr ctx(params ? EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr) : nullptr);
    EVP_PKEY* out = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &out) != 1) return nullptr;
    return TEvpPKeyPtr(out);
}

TEcMapping ecGenericMapping(EVP_PKEY* mappingKey, std::span<const uint8_t> chipMappingKey,
                            std::span<const uint8_t> nonce, const TPaceErrorReporter& report,
                            const std::function<void(const std::string& step)>& progress)
{
    const std::string title = "ECDHAgreementMapping";
    TEcMapping out;
    const auto fail = [&](const std::string& t, const std::string& detail) {
        report(t, detail);
        return std::move(out);
    };
    // OpenSSL allocates d as a new BIGNUM, and BnPtr clears it on every return.
    BIGNUM* rawPriv = nullptr;
    if (!isEcKey(mappingKey) || EVP_PKEY_get_bn_param(mappingKey, OSSL_PKEY_PARAM_PRIV_KEY, &rawPriv) != 1)
        return fail(title, "Unable to reference mapping key");
    BnPtr priv(rawPriv);
    GroupPtr group = groupOf(mappingKey);
    if (!group) return fail(title, "Unable to get EC group");
    BnPtr order(BN_new()), cofactor(BN_new());
    BnCtxPtr ctx(BN_CTX_new());
    if (!order || !cofactor || !ctx) return fail(title, "Cant reserve bignums for cofactor and or order");
    // Order and cofactor are kept for EC_GROUP_set_generator below: G' replaces G, but the curve's
    // order and cofactor stay the same.
    if (EC_GROUP_get_order(group.get(), order.get(), ctx.get()) != 1 ||
        EC_GROUP_get_cofactor(group.get(), cofactor.get(), ctx.get()) != 1)
        return fail(title, "Cant get order or cofactor from group");
    progress("Retrieved order and cofactor");

    PointPtr chipPoint = pointFromBytes(group.get(), chipMappingKey);
    if (!chipPoint) return fail("ECDHMappingKeyPoint", "Cant convert oct to point");
    PointPtr h(EC_POINT_new(group.get()));
    // With a null generator scalar and the pair (chipPoint, priv), EC_POINT_mul computes H = d *
    // P.
    if (!h || EC_POINT_mul(group.get(), h.get(), nullptr, chipPoint.get(), priv.get(), ctx.get()) != 1)
        return fail("ECDHMappingKeyPoint", "No group or point could be formed");
    progress("got Shared Secret Mapping Point");

    // s is the nonce read big-endian; EC_POINT_mul(s, H, one) gives s * G + 1 * H = G'. A G' at
    // infinity is refused because it cannot serve as a generator.
    BnPtr s(BN_bin2bn(nonce.data(), static_cast<int>(nonce.size()), nullptr));
    BnPtr one(BN_new());
    PointPtr mapped(EC_POINT_new(group.get()));
    if (!s || !one || !mapped || BN_one(one.get()) != 1 ||
        EC_POINT_mul(group.get(), mapped.get(), s.get(), h.get(), one.get(), ctx.get()) != 1 ||
        EC_POINT_is_at_infinity(group.get(), mapped.get()))
        return fail(title, "Cant map nonce to get new generator params");
    // H and G' are stored before the curve check, so a caller still sees them when params ends up
    // none.
    out.h = pointBytes(group.get(), h.get());
    out.mappedGenerator = pointBytes(group.get(), mapped.get());

    // The mapped curve must lose its name: OpenSSL hands a named curve to
    // its providers by name, with the standard generator.
    GroupPtr mappedGroup(EC_GROUP_dup(group.get()));
    // The mapped curve is checked as a whole (generator on the curve, of the
    // curve's order) before any key is made on it.
    if (mappedGroup &&
        EC_GROUP_set_generator(mappedGroup.get(), mapped.get(), order.get(), cofactor.get()) == 1 &&
        EC_GROUP_check(mappedGroup.get(), ctx.get()) == 1) {
        // Without a curve name, keyOnGroup takes its explicit branch and pushes G' as the
        // generator.
        EC_GROUP_set_curve_name(mappedGroup.get(), NID_undef);
        EC_GROUP_set_asn1_flag(mappedGroup.get(), OPENSSL_EC_EXPLICIT_CURVE);
        out.params = keyOnGroup(mappedGroup.get(), nullptr, nullptr);
    }
    // A failure in dup, set_generator, check or key import lands here; the error queue is cleared
    // because its text is not reported.
    if (!out.params) {
        ERR_clear_error();
        return fail(title, "failed to configue emphemeral params");
    }
    progress("Computed and configured emphemeral Params");
    return out;
}

}  // namespace sorvane
