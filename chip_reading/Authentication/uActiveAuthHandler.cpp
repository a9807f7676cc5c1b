#include "chip_reading/Authentication/uActiveAuthHandler.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "chip_reading/Authentication/OpenSSLAAVerify.h"
#include "chip_reading/Authentication/uBasicAuthenticator.h"
#include "chip_reading/asn1/Asn1Parser.h"
#include "chip_reading/crypto/OpenSSLUtils.h"
#include "chip_reading/eudl/EUDLDG13File.h"
#include "chip_reading/eudl/EUDLDG14File.h"
#include "chip_reading/icao/ICAODG14File.h"
#include "chip_reading/icao/ICAODG15File.h"
#include "chip_reading/secinfo/ActiveAuthenticationInfo.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

namespace {

constexpr const char* kRsaOid = "1.2.840.113549.1.1.1";
constexpr const char* kEcOid = "1.2.840.10045.2.1";

// The chip's AA key from its key data group; none when it cannot be read.
std::unique_ptr<TPublicKey> keyFrom(TMRTDDocType docType, const std::vector<uint8_t>& bytes)
{
    if (docType == docICAO) return std::move(TICAODG15File::Create(bytes)->fPubKey);
    return std::move(TEUDLDG13File::Create(bytes)->fPubKey);
}

const TActiveAuthenticationInfo* firstAAInfo(const TICAODG14File& dg14)
{
    for (const auto& info : dg14.securityInfos())
        if (const auto* aa = dynamic_cast<const TActiveAuthenticationInfo*>(info.get())) return aa;
    return nullptr;
}

}  // namespace

std::vector<uint8_t> randomChallenge(std::size_t count)
{
    std::vector<uint8_t> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) return {};
    return bytes;
}

TActiveAuthHandler::TActiveAuthHandler(TMRTDDocType aDocType, TAuthReader& aReader,
                                       TAuthSessionResult& aResults, const TAuthSettings& aConfig,
                                       TBasicAuthenticator& authenti, TChallengeSource challengeSource)
    : docType(aDocType),
      reader(aReader),
      readSessResults(aResults),
      config(aConfig),
      authenticator(authenti),
      fChallengeSource(std::move(challengeSource))
{
    // Chip data that cannot be read gives no parameters, never an exception
    // out of the authenticator's construction.
    try {
        deriveParams();
    } catch (const EChipDataError&) {
        fParams.reset();
    }
}

TActiveAuthHandler::~TActiveAuthHandler() = default;

void TActiveAuthHandler::deriveParams()
{
    if (docType != docICAO && docType != docEUEDL) return;
    const auto& rawDGS = readSessResults.rawDGS();
    const auto keyGroup = rawDGS.find(docType == docICAO ? 15 : 13);
    if (keyGroup == rawDGS.end()) return;
    const std::unique_ptr<TPublicKey> key = keyFrom(docType, keyGroup->second);
    if (!key) return;
    const std::string algOID = key->algOID();

    if (algOID == kRsaOid) {
        fParams = std::make_unique<TActiveAuthParams>(key->asRawKey(), "SHA1", "RSA", algOID);
    } else {
        const auto dg14Bytes = rawDGS.find(14);
        if (dg14Bytes == rawDGS.end()) return;
        const std::unique_ptr<TICAODG14File> dg14 =
            docType == docICAO ? TICAODG14File::Create(dg14Bytes->second)
                               : std::unique_ptr<TICAODG14File>(TEUDLDG14File::Create(dg14Bytes->second));
        const TActiveAuthenticationInfo* info = firstAAInfo(*dg14);
        if (!info) return;
        fParams =
            std::make_unique<TActiveAuthParams>(key->asRawKey(), info->getDigest(), info->getAlgo(), algOID);
    }

    if (config.logReading) {
        reader.log("AA Hash Algo", fParams->hashAlgo, "");
        reader.log("AA Sign Algo", fParams->signAlgo, fParams->publickey.algName);
        reader.log("AA Cert", TBrelmASN1Parser::parseToDump(fParams->publickey.raw), "");
    }
}

void TActiveAuthHandler::performAA(TAuthReaderError& error)
{
    error = TAuthReaderError{};
    readSessResults.authenticationResults().activeAuth.change(asNOT_EXECUTED, true);
    if (!fParams) {
        error = TAuthReaderError{kTagErrorProcess, "No Params For AA", -1, -1};
        return;
    }

    const std::vector<uint8_t> challenge =
        fChallengeSource ? fChallengeSource(kAAChallengeLength) : std::vector<uint8_t>{};
    if (challenge.size() != kAAChallengeLength) {
        error = TAuthReaderError{kTagErrorProcess, "No random challenge for AA", -1, -1};
        return;
    }

    // INTERNAL AUTHENTICATE: 00 88 00 00, the challenge, Le 256 (00). Laid
    // into a vector of its final size: g++ 12 at -O3 takes an insert after a
    // braced initializer for a write past the end (-Warray-bounds).
    std::vector<uint8_t> command(5 + challenge.size() + 1);
    const uint8_t header[] = {0x00, 0x88, 0x00, 0x00, static_cast<uint8_t>(challenge.size())};
    std::copy(std::begin(header), std::end(header), command.begin());
    std::copy(challenge.begin(), challenge.end(), command.begin() + 5);
    command.back() = 0x00;
    std::vector<uint8_t> response = reader.transmit(command, error);
    if (error.isError()) return;
    if (response.size() < 2) {
        error = TAuthReaderError{kTagErrorResponse, "No status word", -1, -1};
        return;
    }
    const uint8_t sw1 = response[response.size() - 2];
    const uint8_t sw2 = response[response.size() - 1];
    if (sw1 != 0x90 || sw2 != 0x00) {
        error = TAuthReaderError{kTagErrorResponse, "", sw1, sw2};
        return;
    }
    response.resize(response.size() - 2);

    TAuthError authErr;
    checkResponse(challenge, response, authErr);
    if (authErr.isError()) authenticator.addAuthError(authErr.error, true, authErr.msg, -1);
}

void TActiveAuthHandler::checkResponse(const std::vector<uint8_t>& challenge,
                                       const std::vector<uint8_t>& response, TAuthError& authErr)
{
    if (config.logReading) reader.log("Verify AA : ", hexDump(challenge), hexDump(response));
    authErr = TAuthError{};
    TAuthenticationStatus& status = readSessResults.authenticationResults().activeAuth;

    if (fParams->oid == kEcOid) {
        if (config.logReading) reader.log(" AS ECDSA", "", "");
        if (checkEcdsaSignature(fParams->publickey, response, challenge, fParams->hashAlgo)) {
            status.change(asPASSED);
        } else {
            status.change(asFAILED, TAuthenticationReason::AA_ECDSA_NOVERIFY);
            authErr = TAuthError{aeGeneric, openSSLErrorText()};
        }
    } else if (fParams->oid == kRsaOid) {
        if (config.logReading) reader.log(" AS RSA", "", "");
        if (checkRsaSignature(fParams->publickey, response, challenge)) {
            status.change(asPASSED);
        } else {
            status.change(asFAILED, TAuthenticationReason::AA_RSA_NOVERIFY);
            authErr = TAuthError{aeGeneric, openSSLErrorText()};
        }
    } else {
        authErr = TAuthError{aeAAWrongSignatureAlgo, ""};
    }
    // The failed check's other queued errors would otherwise surface in a later, unrelated error text.
    ERR_clear_error();
}

}  // namespace sorvane
