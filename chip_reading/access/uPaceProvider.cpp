/*
 * Runs PACE against the chip. performPACE takes the first PACE info from EF.CardAccess, derives
 * the password key Kpi and sets the authentication template. It then drives the General
 * Authenticate steps through fCommands: decrypt the chip's nonce, map it to new domain parameters,
 * exchange ephemeral keys, and compare authentication tokens. A failing step returns an empty or
 * null result, which skips the steps after it, and most failures are recorded through
 * addPaceError. Only when both session keys result is a TSecureMessaging installed.
 */
#include "chip_reading/access/uPaceProvider.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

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

// Joins byte spans in order; used to build the 7F49 token input.
std::vector<uint8_t> concat(std::initializer_list<std::span<const uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TPaceProvider::TPaceProvider(const TCardAccessFile* accessFile, TAccessChannel& aChannel)
    : fChannel(aChannel), fCommands(aChannel), fCardAcces(accessFile)
{
}

TPaceProvider::~TPaceProvider()
{
    wipeSecret(fKpi);
    wipeSecret(fNonce);
    wipeSecret(fShared);
    wipeSecret(fSessKeys.encKey);
    wipeSecret(fSessKeys.macKey);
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
    // Each whole 16-byte block is encrypted on its own (ECB). A trailing partial block makes the
    // call throw after the whole blocks are done, so nothing is returned.
    for (std::size_t i = 0; i + 16 <= amessage.size(); i += 16) {
        const TCipherBytes block = aesBlock(akey, amessage.subspan(i, 16));
        out.insert(out.end(), block.begin(), block.end());
    }
    if (amessage.size() % 16 != 0) throw ECipherError("cipher input is not a whole number of blocks");
    return out;
}

void TPaceProvider::addPaceError(const std::string& title, const std::string& detail, int32_t p1, int32_t p2)
{
    // fLastFault keeps only the latest fault; performPACE falls back on it as the reason when no
    // keys result.
    fLastFault = title + " : " + detail;
    fChannel.reportError(newTagError(tetPACEError, fLastFault, p1, p2));
}

TPaceErrorReporter TPaceProvider::paceErrors()
{
    // The callback captures this, so it must not be called after the provider is destroyed.
    return [this](const std::string& title, const std::string& detail) { addPaceError(title, detail); };
}

TEvpPKeyPtr TPaceProvider::terminalKey(TPaceKeyRole role, EVP_PKEY* params)
{
    std::vector<uint8_t> scalar = fKeySource ? fKeySource(role) : std::vector<uint8_t>{};
    TEvpPKeyPtr key;
    // A supplied scalar is used only with ECDH: the mapping key is built on paramSpec and the
    // ephemeral key on the mapped params. Without a scalar, or with DH, the keys are generated
    // instead.
    if (!scalar.empty() && agreementAlg == "ECDH") {
        key = role == TPaceKeyRole::Mapping ? ecKeyPairFromScalar(paramSpec, scalar)
                                            : ecKeyPairFromScalar(params, scalar);
    } else if (role == TPaceKeyRole::Mapping) {
        key = paceInfo->createMappingKey();
    } else {
        // params carry the mapped generator as explicit parameters.
        key = generateKeyPair(params);
    }
    wipeSecret(scalar);
    // A failed key build leaves entries on OpenSSL's error queue; clearing them keeps later
    // OpenSSL checks from seeing stale errors.
    if (!key) ERR_clear_error();
    return key;
}

std::vector<uint8_t> TPaceProvider::stepEncryptedNonce(std::span<const uint8_t> kpi)
{
    const TPaceAuthData answer = fCommands.generalAuthenticate({}, false);
    // An answer of two bytes or fewer carries no encrypted nonce. The empty result is not reported
    // here; genericMapping stops on it after the mapping-key exchange.
    if (answer.content.size() <= 2) return {};
    const TTLVByteArray z = answer.expect(0x80);
    fChannel.logStep("Encrypted nonce", "", hexDump(z));
    // The nonce is decrypted under Kpi with an all-zero IV of the cipher's block size: 8 bytes for
    // 3DES, 16 for AES.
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
    // params is null for the mapping role, because terminalKey uses paramSpec or paceInfo there.
    TEvpPKeyPtr mappingKey = terminalKey(TPaceKeyRole::Mapping, nullptr);
    if (!mappingKey) return nullptr;
    fChannel.logStep("Got mapping key", "", describeKey(mappingKey.get()));
    const std::vector<uint8_t> pkMap = publicKeyBytes(mappingKey.get());
    fChannel.logStep("MappingEncodedPublicKey : ", "", hexDump(pkMap));
    const TTLVByteArray chipMappingKey =
        fCommands.generalAuthenticate(wrapDataObject(0x81, pkMap), false).expect(0x82);
    fChannel.logStep("Document Mapping Key : ", "", hexDump(chipMappingKey));
    // The nonce is checked only after the mapping keys are exchanged, so an empty nonce still
    // costs one command and ends with no error recorded.
    if (nonce.empty()) return nullptr;  // no nonce to map

    if (agreementAlg == "DH") {
        fChannel.logStep("Permormin Mapping agreement", "DH", "");
        return nullptr;
    }
    if (agreementAlg == "ECDH") {
        fChannel.logStep("Permorming Mapping agreement", "ECDH", "");
        // The h value and mapped generator returned are kept in members. The returned params carry
        // the mapped domain parameters used for step 3.
        TEcMapping mapping =
            ecGenericMapping(mappingKey.get(), chipMappingKey, nonce, paceErrors(),
                             [this](const std::string& step) { fChannel.logStep(step, "", ""); });
        fH = std::move(mapping.h);
        fMappedG = std::move(mapping.mappedGenerator);
        return std::move(mapping.params);
    }
    addPaceError("Step2Gm", "Unknown Agreement algorithm");
    return nullptr;
}

TEvpPKeyPtr TPaceProvider::stepKeyAgreement(EVP_PKEY* mappedParams, TEvpPKeyPtr& own)
{
    fChannel.logStep("PACE Step 3 Key Exchange", "", "");
    // own is an out parameter so that step 4 can compute the expected chip token from the
    // terminal's ephemeral key.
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
    const TTLVByteArray pkPicc =
        fCommands.generalAuthenticate(wrapDataObject(0x83, pkPcd), false).expect(0x84);
    // The chip's key is decoded against the mapped parameters, not the static ones.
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
    // deriveSharedSecret reports its own faults through paceErrors, so an empty result returns
    // without adding a message.
    fShared = deriveSharedSecret(own, chip, paceErrors());
    if (fShared.empty()) return {};
    fChannel.logStep("Got shared Secret", "", "");
    // Counters 1 and 2 give the encryption and MAC session keys, as counter 3 gave Kpi.
    TStep4SessKeys keys{SMKeyGenerator::deriveKey(fShared, cipherAlg, keyLength, 1),
                        SMKeyGenerator::deriveKey(fShared, cipherAlg, keyLength, 2)};
    fChannel.logStep("SessKeys with ", cipherAlg + " " + std::to_string(keyLength), "");

    // The terminal's token is a MAC over the chip's ephemeral public key. The chip must return the
    // MAC over the terminal's key, which is checked below.
    fTPCD = authToken(chip, keys.macKey);
    if (fTPCD.empty()) {
        addPaceError("STEP4", "Cant make auth token from Documents PubKey");
        return {};
    }
    fChannel.logStep("Step4", "pcd auth token", hexDump(fTPCD));
    // Tag 85 goes out and tag 86 comes back; this is the only General Authenticate that passes
    // true.
    fTPICC = fCommands.generalAuthenticate(wrapDataObject(0x85, fTPCD), true).find(0x86);
    if (fTPICC.empty()) {
        addPaceError("Step4", "Failed to axtract piccToken from response");
        return {};
    }
    const std::vector<uint8_t> expected = authToken(own, keys.macKey);
    fChannel.logStep("Got PICC Token  ", "", hexDump(fTPICC));
    // Sizes are compared first, then the bytes in constant time.
    if (expected.size() != fTPICC.size() ||
        CRYPTO_memcmp(expected.data(), fTPICC.data(), expected.size()) != 0) {
        // The chip did not prove it holds the password: say so, not only
        // that no keys came of the run.
        addPaceError("Step4", "PACE authentication token mismatch");
        return {};
    }
    return keys;
}

std::vector<uint8_t> TPaceProvider::authToken(const EVP_PKEY* key, std::span<const uint8_t> ksMac) const
{
    const std::vector<uint8_t> pub = publicKeyBytes(key);
    if (pub.empty()) return {};
    // The MAC input is 7F49 wrapping the OID under tag 06 and the public key under 84 for a DH key
    // or 86 otherwise.
    const std::vector<uint8_t> oid = wrapDataObject(0x06, oidTextToBytes(paceOID, false, true));
    const std::vector<uint8_t> input =
        wrapDataObject(0x7F49, concat({oid, wrapDataObject(isDhKey(key) ? 0x84 : 0x86, pub)}));
    std::vector<uint8_t> mac = smMac(cipherAlg == "DESede" ? smaDES : smaAES, ksMac, input);
    // The MAC is cut to 8 bytes. Anything shorter, such as the empty result for an AES key of an
    // unsupported size, gives an empty token.
    if (mac.size() < 8) return {};
    mac.resize(8);
    return mac;
}

TSMProvider* TPaceProvider::performPACE(const TAccessKeySource& accessKey, TAccessControlInfo&,
                                        TTagError& Error)
{
    fChannel.logStep("Performing PACE", "", "");
    // Error starts as a PACE failure and is cleared only once secure messaging is installed, so
    // every early return reports failure.
    Error = newTagError(tetPaceFailed, "no EF.CardAccess on the chip", -1, -1);
    if (!fCardAcces) {
        addPaceError("Pace", "No CardAccess File Available");
        // These early returns give nullptr, not the channel's provider in force.
        return nullptr;
    }
    const std::vector<TPaceInfo*> infos = fCardAcces->getPaceInfos();
    if (infos.empty()) {
        Error.msg = "EF.CardAccess offers no PACE protocol";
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
    // Only the first PACE info is used; the others are only logged.
    paceInfo = infos.front();
    paceOID = paceInfo->ProtocolOID();
    paramSpec = paceInfo->getParamSpec();
    // A parameter ID that toInt64 cannot give becomes 0.
    paceParamID = static_cast<int32_t>(paceInfo->ParameterID().toInt64().value_or(0));
    mappingType = paceInfo->getMapping();
    agreementAlg = paceInfo->getKeyAgreementAlgo();
    cipherAlg = paceInfo->getCipherAlgo();
    digestAlg = paceInfo->getDigestAlgo();
    keyLength = paceInfo->getKeyLength();

    paceKeyType = 1;
    {
        // Kpi comes from the SHA-1 of the password with counter 3. The password and its hash are
        // wiped at once.
        TAccessKey password = accessKey.asBytes();
        std::vector<uint8_t> seed = digestManager().processByName("SHA-1", password);
        wipeSecret(password);
        fKpi = SMKeyGenerator::deriveKey(seed, cipherAlg, keyLength, 3);
        wipeSecret(seed);
    }
    // If the chip refuses MSE Set AT, the run ends before any General Authenticate, with
    // fCommands' refusal text in Error.msg.
    if (!fCommands.setAuthenticationTemplate(paceOID, paceKeyType, paceInfo->ParameterID().lowByte())) {
        Error.msg = fCommands.lastRefusal();
        return nullptr;
    }

    // Each step needs the result of the one before it: a null mapped key skips key agreement, and
    // a missing key pair skips step 4, leaving fSessKeys empty.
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

    // The keys count only when present and of equal length; a failed step 4 leaves them empty.
    if (!fSessKeys.encKey.empty() && fSessKeys.encKey.size() == fSessKeys.macKey.size()) {
        fChannel.logStep("Create Pace SM Provider", cipherAlg, "");
        // PACE secure messaging starts from an all-zero 8-byte counter, unlike BAC's, which comes
        // from the challenges.
        const std::vector<uint8_t> ssc(8, 0x00);
        fChannel.installSecureMessaging(std::make_unique<TSecureMessaging>(
            fSessKeys.encKey, fSessKeys.macKey, ssc, cipherAlg == "DESede" ? smaDES : smaAES));
        Error = noTagError();
    } else {
        // Why the keys did not come: a command the chip refused, else the
        // last fault recorded on the way.
        const std::string why = !fCommands.lastRefusal().empty() ? fCommands.lastRefusal() : fLastFault;
        addPaceError("PACE", "Failed to get final MAC en ENC keys");
        Error.msg = why.empty() ? "the chip did not complete PACE" : why;
    }
    // On failure this returns whatever provider the channel already had in force.
    return fChannel.secureMessagingInForce();
}

}  // namespace sorvane
