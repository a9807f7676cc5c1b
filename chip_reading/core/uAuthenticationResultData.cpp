#include "chip_reading/core/uAuthenticationResultData.h"

#include <array>

#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

namespace {

struct StateNames {
    const char* identifier;
    const char* text;
};
constexpr std::array<StateNames, 5> kStates{{
    {"asUNKNOWN", "UNKNOWN"},
    {"asNOT_EXECUTED", "NOT_EXECUTED"},
    {"asFAILED", "FAILED"},
    {"asPASSED", "PASSED"},
    {"asWARNING", "WARNING"},
}};

struct ReasonNames {
    const char* identifier;
    const char* text;
};
constexpr std::array<ReasonNames, kAuthenticationReasonCount> kReasons{{
    {"arUNKNOWN", "Unknown"},
    {"DISABLED_BY_USER", "Disabled By User"},
    {"UNAVAILABLE", "Unavailable"},
    {"FILE_NOT_READ", "The File was not read from chip"},
    {"FILE_NOT_ON_CHIP", "File not available on chip"},
    {"PA_DIGEST_CALC_FAILED", "Hash calculation failed"},
    {"PA_NOT_ALL_HASHES_MATCH", "Not all hashes match"},
    {"PA_NOT_ALL_HASHES_STORED", "Not all hashes stored on chip"},
    {"DS_MISMATCH", "Verification failed, no match"},
    {"DS_SECURITY_FAILURE", "Problem with security parameters"},
    {"DS_ERROR", "Unexpected Verification Error"},
    {"DS_EXPIRED", "Certificate Expired"},
    {"AA_EX_ERROR", "Unexpected error"},
    {"AA_UNSUPPORTED_ALGORITM", "Unsupported Authentication Algorithm"},
    {"AA_CHALLENGE_RESPONSE_FAILURE", "Challenge / Response failed to chip"},
    {"AA_PARAMETERS_UNKNOWN", "Cant determine needed authentication parameters"},
    {"AA_RSA_NOVERIFY", "Verification mismatch (RSA)"},
    {"AA_ECDSA_NOVERIFY", "Verification mismatch (ECDSA)"},
    {"AA_ECDSA_SEQUENCE_ERROR", "Cant determine ECDSA sequence information"},
    {"PA_NO_EFSOD", "EF.SOD was not available"},
    {"DS_NO_CSCA_FOUND", "No CSCA master found to verify against"},
    {"DS_CSCA_VERIFICATION_FAILED", "CSCA master verification failed"},
    {"DS_CERT_EXPIRED", "Signing Certificate has Expired"},
    {"PA_SOD_HASTYPE_NOTSUPPORTED", "Hash Type Used by sod unknown or not supported"},
    {"DS_CERT_OUTSIDE_VALIDITY", "Certificate outside NBF and / or EXP"},
    {"DS_CSCA_NOMASTERLIST", "Could not find and / or load CSCA Masterlist"},
    {"COMSOD_LENGTH_DIFFERS", "COM versus SOD mappings length differ"},
    {"COMSOD_MAP_DIFFERS", "COM versus SOD mapping contain different contents"},
}};

constexpr std::array<const char*, kAuthErrorTypeCount> kAuthErrorTypes{
    "aeNone",
    "aeGeneric",
    "aeNotImplemented",
    "aeNoEFSODAvailable",
    "aeEFSOdHashNotSupported",
    "aeAASignatureFail",
    "aeAAWrongSignatureAlgo",
    "aeDSCantReadCerts",
    "aeDSNoCerts",
    "aeDSExpired",
    "aeNoMasterList",
};

bool decidesVerdict(TAuthenticationState s)
{
    return s == asFAILED || s == asPASSED;
}

const char* boolText(bool b)
{
    return b ? "True" : "False";
}

}  // namespace

std::string authStateText(TAuthenticationState state)
{
    return state < kStates.size() ? kStates[state].text : "";
}

std::string authReasonText(TAuthenticationReason reason)
{
    const auto i = static_cast<std::size_t>(reason);
    return i < kReasons.size() ? kReasons[i].text : "Unknown";
}

std::string authStateIdentifier(TAuthenticationState state)
{
    // A value outside the enumeration can only come from a cast; show its number.
    return state < kStates.size() ? kStates[state].identifier : std::to_string(state);
}

std::string authReasonIdentifier(TAuthenticationReason reason)
{
    const auto i = static_cast<std::size_t>(reason);
    return i < kReasons.size() ? kReasons[i].identifier : std::to_string(i);
}

std::string authErrorTypeIdentifier(TAuthErrorType type)
{
    return type < kAuthErrorTypes.size() ? kAuthErrorTypes[type] : "";
}

void TAuthenticationStatus::change(TAuthenticationState aState)
{
    state = aState;
    if (aState == asNOT_EXECUTED) {
        isAvailable = true;
        wasPerformed = false;
    } else if (decidesVerdict(aState)) {
        isAvailable = true;
        wasPerformed = true;
    }
}

void TAuthenticationStatus::change(TAuthenticationState aState, TAuthenticationReason aReason)
{
    change(aState);
    reason = aReason;
}

void TAuthenticationStatus::change(TAuthenticationState aState, bool avail)
{
    state = aState;
    isAvailable = avail;
    wasPerformed = avail && decidesVerdict(aState);
}

std::string TAuthenticationStatus::toString() const
{
    return std::string("Avail    : ") + boolText(isAvailable) + "\r\n" +
           "Peformed : " + boolText(wasPerformed) + "\r\n" + "State    : " + authStateIdentifier(state) +
           "\r\n" + "Reason   : " + authReasonIdentifier(reason);
}

bool THashResult::matches() const
{
    return !stored.empty() && stored == calculated;
}

std::string THashResult::toString(int32_t dg) const
{
    return "DG" + std::to_string(dg) + " hashes (" + (matches() ? "MATCHES)" : "DIFFER)") + "\r\n" +
           "Calculated: " + hexDump(calculated) + "\r\n" + "Stored: " + hexDump(stored) + "\r\n";
}

TCertDataItem& TCertDataItemsList::addItem(const std::string& sTitle, const std::string& sPem,
                                           const std::string& sDump)
{
    fItems.push_back(std::make_unique<TCertDataItem>(TCertDataItem{sTitle, sPem, sDump}));
    return *fItems.back();
}

void TAuthenticationResultData::reset()
{
    for (TAuthenticationStatus* s : {&passiveAuth, &activeAuth, &terminalAuth, &chipAuth, &sodDataIntegrity,
                                     &socCSCADSStatus, &compareComSod, &mrzCompare, &ageCheck})
        s->reset();
    certList.clear();
}

}  // namespace sorvane
