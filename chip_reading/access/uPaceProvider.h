// PACE (ICAO Doc 9303-11, 4.4): the terminal and the chip agree on session
// keys from the key MRZ text over the chip's first PACEInfo: MSE:Set AT, an
// encrypted nonce, the generic mapping of the nonce onto the curve, an
// ephemeral ECDH agreement on the mapped curve, and authentication tokens.
// Success installs 3DES or AES secure messaging in the channel. Generic
// mapping over ECDH is supported; the chip-authentication mapping runs as
// generic mapping (no chip authentication comes of it); integrated mapping
// and DH mapping are not supported. One provider per attempt.
// The steps hold the flow and the protocol's own crypto (password key,
// nonce, tokens); the commands are pace_commands', the OpenSSL key work
// pace_keys'.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/access/access_channel.h"
#include "chip_reading/access/pace_commands.h"
#include "chip_reading/access/pace_keys.h"
#include "chip_reading/access/uAccessKeySource.h"
#include "chip_reading/access/uSMProvider.h"
#include "chip_reading/core/uTagError.h"
#include "chip_reading/secinfo/PaceInfo.h"
#include "chip_reading/secinfo/uCardAccessFile.h"

namespace sorvane {

struct TStep4SessKeys {
    std::vector<uint8_t> encKey;
    std::vector<uint8_t> macKey;
};

// The terminal's two key pairs: the mapping key (on the standard curve) and
// the ephemeral key (on the mapped curve).
enum class TPaceKeyRole { Mapping, Ephemeral };
// The private scalar (big-endian) to use for a key pair; empty: a fresh
// pair. Only worked examples replay fixed keys; ECDH only.
using TPaceKeySource = std::function<std::vector<uint8_t>(TPaceKeyRole)>;

class TPaceProvider {
public:
    // accessFile may be none (the chip has no EF.CardAccess); neither is owned.
    TPaceProvider(const TCardAccessFile* accessFile, TAccessChannel& aChannel);
    ~TPaceProvider();
    TPaceProvider(const TPaceProvider&) = delete;
    TPaceProvider& operator=(const TPaceProvider&) = delete;

    // Runs the protocol. Success: a TSecureMessaging is installed in the
    // channel (SSC zero; smaDES for 3DES, else smaAES), Error holds none.
    // Failure: Error is tetPaceFailed (22) and each fault is added to the
    // session's errors as a tetPACEError; a malformed chip answer, a cipher
    // failure or a command too long to send is such a fault too, never an
    // exception (any other exception is a fault of ours and goes on).
    // Returns the channel's provider once MSE:Set AT succeeded, else none.
    // accessInfo is the caller's.
    TSMProvider* performPACE(const TAccessKeySource& accessKey, TAccessControlInfo& accessInfo,
                             TTagError& Error);

    void setKeySource(TPaceKeySource source) { fKeySource = std::move(source); }

    // 3DES (16-byte key: two-key, 24: three-key) or AES (by key length) in
    // CBC mode with the given IV, or AES-ECB; whole blocks only.
    static std::vector<uint8_t> Des3Dec(std::span<const uint8_t> akey, std::span<const uint8_t> amessage,
                                        std::span<const uint8_t> aiv);
    static std::vector<uint8_t> AESDec(std::span<const uint8_t> akey, std::span<const uint8_t> amessage,
                                       std::span<const uint8_t> aiv);
    static std::vector<uint8_t> AESEnc(std::span<const uint8_t> akey, std::span<const uint8_t> amessage,
                                       std::span<const uint8_t> aiv);
    static std::vector<uint8_t> AESECBEnc(std::span<const uint8_t> akey, std::span<const uint8_t> amessage);

    // A tetPACEError "title : detail" in the read session's errors.
    void addPaceError(const std::string& title, const std::string& detail, int32_t p1 = -1, int32_t p2 = -1);

    // The values of the last run, for the caller's checks; wiped with the
    // provider. Points are uncompressed octet strings.
    const std::vector<uint8_t>& passwordKey() const { return fKpi; }
    const std::vector<uint8_t>& decryptedNonce() const { return fNonce; }
    const std::vector<uint8_t>& mappingPoint() const { return fH; }
    const std::vector<uint8_t>& mappedGenerator() const { return fMappedG; }
    const std::vector<uint8_t>& sharedSecret() const { return fShared; }
    const TStep4SessKeys& sessionKeys() const { return fSessKeys; }
    const std::vector<uint8_t>& pcdToken() const { return fTPCD; }
    const std::vector<uint8_t>& piccToken() const { return fTPICC; }

    // From the PACE info in use.
    uint8_t paceKeyType = 1;
    std::string paceOID;
    int32_t paramSpec = -1;
    int32_t paceParamID = 0;
    TPaceMappingType mappingType = pmUnknown;
    std::string agreementAlg;
    std::string cipherAlg;
    std::string digestAlg;
    int32_t keyLength = 0;
    std::vector<uint8_t> paceKey;  // unused

private:
    std::vector<uint8_t> stepEncryptedNonce(std::span<const uint8_t> kpi);
    TEvpPKeyPtr stepMapNonce(std::span<const uint8_t> nonce);
    TEvpPKeyPtr genericMapping(std::span<const uint8_t> nonce);
    // Sets own (the terminal's ephemeral key) and returns the chip's.
    TEvpPKeyPtr stepKeyAgreement(EVP_PKEY* mappedParams, TEvpPKeyPtr& own);
    TStep4SessKeys stepMutualAuthentication(EVP_PKEY* own, EVP_PKEY* chip);
    std::vector<uint8_t> authToken(const EVP_PKEY* key, std::span<const uint8_t> ksMac) const;
    // addPaceError as the key helpers' reporter.
    TPaceErrorReporter paceErrors();
    // A key pair: fixed by the key source, or generated on params.
    TEvpPKeyPtr terminalKey(TPaceKeyRole role, EVP_PKEY* params);

    TAccessChannel& fChannel;
    TPaceCommands fCommands;
    // The last fault addPaceError recorded, for the attempt's own error.
    std::string fLastFault;
    const TCardAccessFile* fCardAcces;
    const TPaceInfo* paceInfo = nullptr;
    TPaceKeySource fKeySource;
    std::vector<uint8_t> fKpi, fNonce, fH, fMappedG, fShared, fTPCD, fTPICC;
    TStep4SessKeys fSessKeys;
};

}  // namespace sorvane
