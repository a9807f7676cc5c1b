#include "chip_reading/access/uPaceProvider.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>

#include "chip_reading/access/sm_cipher.h"
#include "chip_reading/access/uMac.h"
#include "chip_reading/access/uSMKeyGenerator.h"
#include "chip_reading/access/uSecureMessaging.h"
#include "chip_reading/asn1/Asn1Utils.h"
#include "chip_reading/crypto/OpenSSLUtils.h"
#include "chip_reading/crypto/uDigestManager.h"
#include "chip_reading/tlv/uTLVOutputStream.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

namespace {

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

template <typename C>
void wipe(C& c)
{
    if (!c.empty()) OPENSSL_cleanse(c.data(), c.size());
}

bool isEc(const EVP_PKEY* key)
{
    return key && EVP_PKEY_is_a(key, "EC");
}

bool isDh(const EVP_PKEY* key)
{
    return key && (EVP_PKEY_is_a(key, "DH") || EVP_PKEY_is_a(key, "DHX"));
}

// The key's curve, named or explicit as the key holds it.
GroupPtr groupOf(const EVP_PKEY* key)
{
    OSSL_PARAM* raw = nullptr;
    if (!isEc(key) || EVP_PKEY_todata(key, EVP_PKEY_KEY_PARAMETERS, &raw) != 1) return nullptr;
    ParamsPtr params(raw);
    return GroupPtr(EC_GROUP_new_from_params(params.get(), nullptr, nullptr));
}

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
    BldPtr bld(OSSL_PARAM_BLD_new());
    BnCtxPtr ctx(BN_CTX_new());
    BnPtr p(BN_new()), a(BN_new()), b(BN_new());
    if (!bld || !ctx || !p || !a || !b) return nullptr;
    std::vector<uint8_t> generator, pubBytes;
    const int nid = EC_GROUP_get_curve_name(group);
    bool ok = true;
    if (nid != NID_undef) {
        ok = OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(nid), 0) == 1;
    } else {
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
    if (ok && pub) {
        pubBytes = pointBytes(group, pub);
        ok = !pubBytes.empty() && OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                                                   pubBytes.data(), pubBytes.size()) == 1;
    }
    if (ok && priv) ok = OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv) == 1;
    if (!ok) return nullptr;
    ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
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
    BnPtr d(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
    PointPtr pub(EC_POINT_new(group));
    if (!d || !pub || EC_POINT_mul(group, pub.get(), d.get(), nullptr, nullptr, nullptr) != 1) return nullptr;
    return keyOnGroup(group, d.get(), pub.get());
}

std::vector<uint8_t> bnBytes(const BIGNUM* bn)
{
    std::vector<uint8_t> out(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    return out;
}

std::vector<uint8_t> concat(std::initializer_list<std::span<const uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

std::vector<uint8_t> deriveSharedSecret(EVP_PKEY* own, EVP_PKEY* peer, const TPaceErrorReporter& report)
{
    const auto fail = [&](const char* title) {
        if (report) report(title, openSSLErrorText());
        ERR_clear_error();
        return std::vector<uint8_t>{};
    };
    PkeyCtxPtr ctx(own ? EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr) : nullptr);
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) return fail("CompShared-init");
    // The key derivation wants a DH secret at the full length of the modulus.
    if (isDh(own) && EVP_PKEY_CTX_set_dh_pad(ctx.get(), 1) != 1) return fail("CompShared-init");
    if (!peer || EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1) return fail("CompShared-setpeer");
    std::size_t len = 0;
    if (EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1 || len == 0) return fail("CompShared-derive-len");
    std::vector<uint8_t> secret(len);
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &len) != 1) {
        wipe(secret);
        return fail("CompShared-derive-data");
    }
    secret.resize(len);
    return secret;
}

std::vector<uint8_t> publicKeyBytes(const EVP_PKEY* key)
{
    if (isEc(key)) {
        GroupPtr group = groupOf(key);
        std::size_t n = 0;
        if (!group || EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &n) != 1)
            return {};
        std::vector<uint8_t> raw(n);
        if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, raw.data(), n, &n) != 1) return {};
        PointPtr point = pointFromBytes(group.get(), raw);
        return point ? pointBytes(group.get(), point.get()) : std::vector<uint8_t>{};
    }
    if (isDh(key)) {
        BIGNUM* raw = nullptr;
        if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PUB_KEY, &raw) != 1) return {};
        BnPtr pub(raw);
        return bnBytes(pub.get());
    }
    return {};
}

TEvpPKeyPtr publicKeyFromBytes(std::span<const uint8_t> bytes, const EVP_PKEY* templ)
{
    if (isEc(templ)) {
        GroupPtr group = groupOf(templ);
        if (!group) return nullptr;
        PointPtr point = pointFromBytes(group.get(), bytes);
        return point ? keyOnGroup(group.get(), nullptr, point.get()) : nullptr;
    }
    if (isDh(templ) && !bytes.empty()) {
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
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!key || !bio) return "";
    EVP_PKEY_print_params(bio.get(), key, 0, nullptr);
    EVP_PKEY_print_public(bio.get(), key, 0, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    std::string out;
    for (long i = 0; i < n; ++i) {
        if (data[i] == '\n') out += '\r';
        out += data[i];
    }
    return out;
}

TPaceProvider::TPaceProvider(const TCardAccessFile* accessFile, TAccessChannel& aChannel)
    : fChannel(aChannel), fCardAcces(accessFile)
{
}

TPaceProvider::~TPaceProvider()
{
    wipe(fKpi);
    wipe(fNonce);
    wipe(fShared);
    wipe(fSessKeys.encKey);
    wipe(fSessKeys.macKey);
}

std::vector<uint8_t> TPaceProvider::Des3Dec(std::span<const uint8_t> akey, std::span<const uint8_t> amessage,
                                            std::span<const uint8_t> aiv)
{
    return tdesCbc(akey, aiv, amessage, false);
}

std::vector<uint8_t> TPaceProvider::AESDec(std::span<const uint8_t> akey, std::span<const uint8_t> amessage,
                                           std::span<const uint8_t> aiv)
{
    return aesCbc(akey, aiv, amessage, false);
}

std::vector<uint8_t> TPaceProvider::AESEnc(std::span<const uint8_t> akey, std::span<const uint8_t> amessage,
                                           std::span<const uint8_t> aiv)
{
    return aesCbc(akey, aiv, amessage, true);
}

std::vector<uint8_t> TPaceProvider::AESECBEnc(std::span<const uint8_t> akey,
                                              std::span<const uint8_t> amessage)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 16 <= amessage.size(); i += 16) {
        const TCipherBytes block = aesBlock(akey, amessage.subspan(i, 16));
        out.insert(out.end(), block.begin(), block.end());
    }
    if (amessage.size() % 16 != 0) throw ECipherError("cipher input is not a whole number of blocks");
    return out;
}

void TPaceProvider::addPaceError(const std::string& title, const std::string& detail, int32_t p1, int32_t p2)
{
    fChannel.reportError(newTagError(tetPACEError, title + " : " + detail, p1, p2));
}

TEvpPKeyPtr TPaceProvider::terminalKey(TPaceKeyRole role, EVP_PKEY* params)
{
    std::vector<uint8_t> scalar = fKeySource ? fKeySource(role) : std::vector<uint8_t>{};
    TEvpPKeyPtr key;
    if (!scalar.empty() && agreementAlg == "ECDH") {
        GroupPtr group =
            role == TPaceKeyRole::Mapping ? GroupPtr(EC_GROUP_new_by_curve_name(paramSpec)) : groupOf(params);
        if (group) key = keyPairFromScalar(group.get(), scalar);
    } else if (role == TPaceKeyRole::Mapping) {
        key = paceInfo->createMappingKey();
    } else if (params) {
        // params carry the mapped generator as explicit parameters.
        PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr));
        EVP_PKEY* out = nullptr;
        if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_keygen(ctx.get(), &out) == 1)
            key.reset(out);
    }
    wipe(scalar);
    if (!key) ERR_clear_error();
    return key;
}

std::vector<uint8_t> TPaceProvider::generalAuthenticate(std::span<const uint8_t> data, bool last, int32_t le)
{
    const TTLVByteArray body = wrapDataObject(0x7C, data);
    const uint8_t cla = last ? 0x00 : 0x10;
    TTagError error;
    std::unique_ptr<TResponseAPDU> response =
        fChannel.transmit(TISO7816APDU(cla, 0x86, 0x00, 0x00, body, le, true), error);
    if (error.isError() && error.p1 == 0x67 && error.p2 == 0x00)
        response = fChannel.transmit(TISO7816APDU(cla, 0x86, 0x00, 0x00, body), error);
    fChannel.logStep("General Auth: ", error.isOK() ? "OK" : error.description(), "");
    if (!response || response->data.empty()) return {};
    return unwrapDataObject(0x7C, response->data);
}

bool TPaceProvider::mseSetAT()
{
    std::vector<uint8_t> data = wrapDataObject(0x80, oidTextToBytes(paceOID, false, true));
    data.insert(data.end(), {0x83, 0x01, paceKeyType});
    const uint8_t id = paceInfo->ParameterID().lowByte();
    if (id != 0) data.insert(data.end(), {0x84, 0x01, id});
    TTagError error;
    fChannel.transmit(TISO7816APDU(0x00, 0x22, 0xC1, 0xA4, data), error);
    fChannel.logStep("MSE Set AT: ", error.isOK() ? "OK" : error.description(), "");
    return error.isOK();
}

std::vector<uint8_t> TPaceProvider::stepEncryptedNonce(std::span<const uint8_t> kpi)
{
    const std::vector<uint8_t> content = generalAuthenticate({}, false, 0);
    if (content.size() <= 2) return {};
    const TTLVByteArray z = unwrapDataObject(0x80, content);
    fChannel.logStep("Encrypted nonce", "", hexDump(z));
    if (cipherAlg == "DESede") {
        static constexpr uint8_t kIv[8] = {};
        return Des3Dec(kpi, z, kIv);
    }
    if (cipherAlg == "AES") {
        static constexpr uint8_t kIv[16] = {};
        return AESDec(kpi, z, kIv);
    }
    addPaceError("Step1", "Unknown Cipher algo: " + cipherAlg);
    return {};
}

TEvpPKeyPtr TPaceProvider::stepMapNonce(std::span<const uint8_t> nonce)
{
    switch (mappingType) {
        case pmGM:
            return genericMapping(nonce);
        case pmCAM:
            // The chip's authentication data (8A) is not checked: this run
            // authenticates no chip.
            fChannel.logStep("PACE Step 2 CAM run as GM", "", "");
            return genericMapping(nonce);
        case pmIM:
            addPaceError("Step2 IM", "Not Yet Implemented");
            fChannel.logStep("PACE Step 2 IM Mapping", "", "");
            return nullptr;
        default:
            fChannel.logStep("PACE Step 2 unknown mapping : ", std::to_string(mappingType), "");
            addPaceError("Step2", "Unknown Mapping Type", mappingType);
            return nullptr;
    }
}

TEvpPKeyPtr TPaceProvider::genericMapping(std::span<const uint8_t> nonce)
{
    fChannel.logStep("PACE Step 2 GM mappging", "", "");
    TEvpPKeyPtr mappingKey = terminalKey(TPaceKeyRole::Mapping, nullptr);
    if (!mappingKey) return nullptr;
    fChannel.logStep("Got mapping key", "", describeKey(mappingKey.get()));
    const std::vector<uint8_t> pkMap = publicKeyBytes(mappingKey.get());
    fChannel.logStep("MappingEncodedPublicKey : ", "", hexDump(pkMap));
    const std::vector<uint8_t> content = generalAuthenticate(wrapDataObject(0x81, pkMap), false, 0);
    const TTLVByteArray chipMappingKey = unwrapDataObject(0x82, content);
    fChannel.logStep("Document Mapping Key : ", "", hexDump(chipMappingKey));
    if (nonce.empty()) return nullptr;  // no nonce to map

    if (agreementAlg == "DH") {
        fChannel.logStep("Permormin Mapping agreement", "DH", "");
        return nullptr;
    }
    if (agreementAlg == "ECDH") return ecdhMapping(mappingKey.get(), chipMappingKey, nonce);
    addPaceError("Step2Gm", "Unknown Agreement algorithm");
    return nullptr;
}

TEvpPKeyPtr TPaceProvider::ecdhMapping(EVP_PKEY* mappingKey, std::span<const uint8_t> chipMappingKey,
                                       std::span<const uint8_t> nonce)
{
    const std::string title = "ECDHAgreementMapping";
    fChannel.logStep("Permorming Mapping agreement", "ECDH", "");
    BIGNUM* rawPriv = nullptr;
    if (!isEc(mappingKey) || EVP_PKEY_get_bn_param(mappingKey, OSSL_PKEY_PARAM_PRIV_KEY, &rawPriv) != 1) {
        addPaceError(title, "Unable to reference mapping key");
        return nullptr;
    }
    BnPtr priv(rawPriv);
    GroupPtr group = groupOf(mappingKey);
    if (!group) {
        addPaceError(title, "Unable to get EC group");
        return nullptr;
    }
    BnPtr order(BN_new()), cofactor(BN_new());
    BnCtxPtr ctx(BN_CTX_new());
    if (!order || !cofactor || !ctx) {
        addPaceError(title, "Cant reserve bignums for cofactor and or order");
        return nullptr;
    }
    if (EC_GROUP_get_order(group.get(), order.get(), ctx.get()) != 1 ||
        EC_GROUP_get_cofactor(group.get(), cofactor.get(), ctx.get()) != 1) {
        addPaceError(title, "Cant get order or cofactor from group");
        return nullptr;
    }
    fChannel.logStep("Retrieved order and cofactor", "", "");

    PointPtr chipPoint = pointFromBytes(group.get(), chipMappingKey);
    if (!chipPoint) {
        addPaceError("ECDHMappingKeyPoint", "Cant convert oct to point");
        return nullptr;
    }
    PointPtr h(EC_POINT_new(group.get()));
    if (!h || EC_POINT_mul(group.get(), h.get(), nullptr, chipPoint.get(), priv.get(), ctx.get()) != 1) {
        addPaceError("ECDHMappingKeyPoint", "No group or point could be formed");
        return nullptr;
    }
    fChannel.logStep("got Shared Secret Mapping Point", "", "");

    BnPtr s(BN_bin2bn(nonce.data(), static_cast<int>(nonce.size()), nullptr));
    BnPtr one(BN_new());
    PointPtr mapped(EC_POINT_new(group.get()));
    if (!s || !one || !mapped || BN_one(one.get()) != 1 ||
        EC_POINT_mul(group.get(), mapped.get(), s.get(), h.get(), one.get(), ctx.get()) != 1 ||
        EC_POINT_is_at_infinity(group.get(), mapped.get())) {
        addPaceError(title, "Cant map nonce to get new generator params");
        return nullptr;
    }
    fH = pointBytes(group.get(), h.get());
    fMappedG = pointBytes(group.get(), mapped.get());

    // The mapped curve must lose its name: OpenSSL hands a named curve to
    // its providers by name, with the standard generator.
    GroupPtr mappedGroup(EC_GROUP_dup(group.get()));
    TEvpPKeyPtr params;
    // The mapped curve is checked as a whole (generator on the curve, of the
    // curve's order) before any key is made on it.
    if (mappedGroup &&
        EC_GROUP_set_generator(mappedGroup.get(), mapped.get(), order.get(), cofactor.get()) == 1 &&
        EC_GROUP_check(mappedGroup.get(), ctx.get()) == 1) {
        EC_GROUP_set_curve_name(mappedGroup.get(), NID_undef);
        EC_GROUP_set_asn1_flag(mappedGroup.get(), OPENSSL_EC_EXPLICIT_CURVE);
        params = keyOnGroup(mappedGroup.get(), nullptr, nullptr);
    }
    if (!params) {
        ERR_clear_error();
        addPaceError(title, "failed to configue emphemeral params");
        return nullptr;
    }
    fChannel.logStep("Computed and configured emphemeral Params", "", "");
    return params;
}

TEvpPKeyPtr TPaceProvider::stepKeyAgreement(EVP_PKEY* mappedParams, TEvpPKeyPtr& own)
{
    fChannel.logStep("PACE Step 3 Key Exchange", "", "");
    own = terminalKey(TPaceKeyRole::Ephemeral, mappedParams);
    if (!own) {
        addPaceError("Step 3", "Cant create ephemeral keypair");
        return nullptr;
    }
    fChannel.logStep("Ephemeral keypair generated", "", "");
    const std::vector<uint8_t> pkPcd = publicKeyBytes(own.get());
    if (pkPcd.empty()) {
        addPaceError("Step 3", "Cant get pubKey from empheral keypair");
        return nullptr;
    }
    const std::vector<uint8_t> content = generalAuthenticate(wrapDataObject(0x83, pkPcd), false, 0);
    const TTLVByteArray pkPicc = unwrapDataObject(0x84, content);
    TEvpPKeyPtr chip = publicKeyFromBytes(pkPicc, mappedParams);
    if (!chip) {
        addPaceError("Step 3", "Cant decode the documents empemeral key");
        return nullptr;
    }
    // A chip that echoes the terminal's key would agree with itself.
    if (publicKeyBytes(chip.get()) == pkPcd) {
        addPaceError("Step 3", "The documents empemeral key equals the terminal's");
        return nullptr;
    }
    fChannel.logStep("Got document ephemeral key", "", "");
    return chip;
}

TStep4SessKeys TPaceProvider::stepMutualAuthentication(EVP_PKEY* own, EVP_PKEY* chip)
{
    fChannel.logStep("PACE Step 4 Key Exchange", "", "");
    fShared = deriveSharedSecret(own, chip,
                                 [this](const std::string& t, const std::string& d) { addPaceError(t, d); });
    if (fShared.empty()) return {};
    fChannel.logStep("Got shared Secret", "", "");
    TStep4SessKeys keys{SMKeyGenerator::deriveKey(fShared, cipherAlg, keyLength, 1),
                        SMKeyGenerator::deriveKey(fShared, cipherAlg, keyLength, 2)};
    fChannel.logStep("SessKeys with ", cipherAlg + " " + std::to_string(keyLength), "");

    fTPCD = authToken(chip, keys.macKey);
    if (fTPCD.empty()) {
        addPaceError("STEP4", "Cant make auth token from Documents PubKey");
        return {};
    }
    fChannel.logStep("Step4", "pcd auth token", hexDump(fTPCD));
    const std::vector<uint8_t> content = generalAuthenticate(wrapDataObject(0x85, fTPCD), true, 0);
    fTPICC = extractPiccToken(content);
    if (fTPICC.empty()) {
        addPaceError("Step4", "Failed to axtract piccToken from response");
        return {};
    }
    const std::vector<uint8_t> expected = authToken(own, keys.macKey);
    fChannel.logStep("Got PICC Token  ", "", hexDump(fTPICC));
    if (expected.size() != fTPICC.size() ||
        CRYPTO_memcmp(expected.data(), fTPICC.data(), expected.size()) != 0)
        return {};
    return keys;
}

std::vector<uint8_t> TPaceProvider::authToken(const EVP_PKEY* key, std::span<const uint8_t> ksMac) const
{
    const std::vector<uint8_t> pub = publicKeyBytes(key);
    if (pub.empty()) return {};
    const std::vector<uint8_t> oid = wrapDataObject(0x06, oidTextToBytes(paceOID, false, true));
    const std::vector<uint8_t> input =
        wrapDataObject(0x7F49, concat({oid, wrapDataObject(isDh(key) ? 0x84 : 0x86, pub)}));
    std::vector<uint8_t> mac = smMac(cipherAlg == "DESede" ? smaDES : smaAES, ksMac, input);
    if (mac.size() < 8) return {};
    mac.resize(8);
    return mac;
}

std::vector<uint8_t> TPaceProvider::extractPiccToken(std::span<const uint8_t> content)
{
    if (content.empty()) return {};
    TTLVStream in(content);
    // skipToTag enters constructed objects such as 7C and never raises.
    if (!in.skipToTag(0x86)) return {};
    in.readLength();
    return in.readValue();
}

TSMProvider* TPaceProvider::performPACE(const TAccessKeySource& accessKey, TAccessControlInfo&,
                                        TTagError& Error)
{
    fChannel.logStep("Performing PACE", "", "");
    Error = newTagError(tetPaceFailed, "", -1, -1);
    if (!fCardAcces) {
        addPaceError("Pace", "No CardAccess File Available");
        return nullptr;
    }
    const std::vector<TPaceInfo*> infos = fCardAcces->getPaceInfos();
    if (infos.empty()) {
        addPaceError("Pace", "No Paceinfo found in CardAccess File");
        return nullptr;
    }
    fChannel.logStep("Got", std::to_string(infos.size()) + " infos", "");
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const TPaceInfo& info = *infos[i];
        fChannel.logStep("  Pace Info", std::to_string(i + 1), "");
        fChannel.logStep("    OID           : ", info.ProtocolOID(), "");
        fChannel.logStep("    Version       : ", std::to_string(info.ProtoolVersion()), "");
        fChannel.logStep("    Param ID      : ", info.ParameterID().toString(), "");
        fChannel.logStep("    Mapping       : ", mappingTypeText(info.getMapping()), "");
        fChannel.logStep("    Param Spec    : ",
                         std::to_string(info.getParamSpec()) + " (" + info.getParamSpecName() + ")", "");
        fChannel.logStep("    Key Agreement : ", info.getKeyAgreementAlgo(), "");
        fChannel.logStep("    Cipher Algo   : ", info.getCipherAlgo(), "");
        fChannel.logStep("    Digest Algo   : ", info.getDigestAlgo(), "");
        fChannel.logStep("    Protocol      : ", info.getProtocolString(), "");
    }
    paceInfo = infos.front();
    paceOID = paceInfo->ProtocolOID();
    paramSpec = paceInfo->getParamSpec();
    paceParamID = static_cast<int32_t>(paceInfo->ParameterID().toInt64().value_or(0));
    mappingType = paceInfo->getMapping();
    agreementAlg = paceInfo->getKeyAgreementAlgo();
    cipherAlg = paceInfo->getCipherAlgo();
    digestAlg = paceInfo->getDigestAlgo();
    keyLength = paceInfo->getKeyLength();

    paceKeyType = 1;
    {
        TAccessKey password = accessKey.asBytes();
        std::vector<uint8_t> seed = digestManager().processByName("SHA-1", password);
        wipe(password);
        fKpi = SMKeyGenerator::deriveKey(seed, cipherAlg, keyLength, 3);
        wipe(seed);
    }
    if (!mseSetAT()) return nullptr;

    try {
        fNonce = stepEncryptedNonce(fKpi);
        TEvpPKeyPtr mapped = stepMapNonce(fNonce);
        if (mapped) {
            TEvpPKeyPtr own;
            TEvpPKeyPtr chip = stepKeyAgreement(mapped.get(), own);
            if (own && chip) fSessKeys = stepMutualAuthentication(own.get(), chip.get());
        }
    } catch (const EChipDataError& e) {
        // A chip answer that does not hold the expected objects ends this
        // attempt, not the read; so does a cipher step or a command the
        // answers make impossible. Anything else is a fault of ours.
        addPaceError("General Auth", e.what());
    } catch (const ECipherError& e) {
        addPaceError("General Auth", e.what());
    } catch (const EAPDUError& e) {
        addPaceError("General Auth", e.what());
    }

    if (!fSessKeys.encKey.empty() && fSessKeys.encKey.size() == fSessKeys.macKey.size()) {
        fChannel.logStep("Create Pace SM Provider", cipherAlg, "");
        const std::vector<uint8_t> ssc(8, 0x00);
        fChannel.installSecureMessaging(std::make_unique<TSecureMessaging>(
            fSessKeys.encKey, fSessKeys.macKey, ssc, cipherAlg == "DESede" ? smaDES : smaAES));
        Error = noTagError();
    } else {
        addPaceError("PACE", "Failed to get final MAC en ENC keys");
    }
    return fChannel.secureMessagingInForce();
}

}  // namespace sorvane
