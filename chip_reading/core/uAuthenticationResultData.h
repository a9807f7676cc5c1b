// Authentication statuses (a state with a reason) that every check of a chip
// read ends in, the per-data-group hash comparison, and the container in
// which one read session keeps its statuses, hashes and certificates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip_reading/crypto/uDigestManager.h"

namespace sorvane {

enum TAuthenticationState : uint8_t {
    asUNKNOWN = 0,
    asNOT_EXECUTED = 1,
    asFAILED = 2,
    asPASSED = 3,
    asWARNING = 4,
};

// Scoped: the identifiers are the vocabulary the status dump prints, and
// most carry no prefix of their own.
enum class TAuthenticationReason : uint8_t {
    arUNKNOWN = 0,
    DISABLED_BY_USER = 1,
    UNAVAILABLE = 2,
    FILE_NOT_READ = 3,
    FILE_NOT_ON_CHIP = 4,
    PA_DIGEST_CALC_FAILED = 5,
    PA_NOT_ALL_HASHES_MATCH = 6,
    PA_NOT_ALL_HASHES_STORED = 7,
    DS_MISMATCH = 8,
    DS_SECURITY_FAILURE = 9,
    DS_ERROR = 10,
    DS_EXPIRED = 11,
    AA_EX_ERROR = 12,
    AA_UNSUPPORTED_ALGORITM = 13,
    AA_CHALLENGE_RESPONSE_FAILURE = 14,
    AA_PARAMETERS_UNKNOWN = 15,
    AA_RSA_NOVERIFY = 16,
    AA_ECDSA_NOVERIFY = 17,
    AA_ECDSA_SEQUENCE_ERROR = 18,
    PA_NO_EFSOD = 19,
    DS_NO_CSCA_FOUND = 20,
    DS_CSCA_VERIFICATION_FAILED = 21,
    DS_CERT_EXPIRED = 22,
    PA_SOD_HASTYPE_NOTSUPPORTED = 23,
    DS_CERT_OUTSIDE_VALIDITY = 24,
    DS_CSCA_NOMASTERLIST = 25,
    COMSOD_LENGTH_DIFFERS = 26,
    COMSOD_MAP_DIFFERS = 27,
};
inline constexpr int kAuthenticationReasonCount = 28;

// The texts the chip result document and the check items show.
std::string authStateText(TAuthenticationState state);
// Any value outside the 28 reasons gives "Unknown".
std::string authReasonText(TAuthenticationReason reason);
// The identifiers ("asPASSED", "DS_MISMATCH"), as the status dump prints them.
std::string authStateIdentifier(TAuthenticationState state);
std::string authReasonIdentifier(TAuthenticationReason reason);

struct TAuthenticationStatus {
    bool isAvailable = false;
    bool wasPerformed = false;
    TAuthenticationState state = asUNKNOWN;
    TAuthenticationReason reason = TAuthenticationReason::arUNKNOWN;

    // NOT_EXECUTED: available, not performed; FAILED/PASSED: both; UNKNOWN
    // and WARNING keep the flags. The reason is kept.
    void change(TAuthenticationState aState);
    void change(TAuthenticationState aState, TAuthenticationReason aReason);
    // Sets availability; performed only when available and FAILED/PASSED.
    void change(TAuthenticationState aState, bool avail);
    void reset() { *this = TAuthenticationStatus{}; }
    // Four lines joined by CR LF, no final line end.
    std::string toString() const;
};
static_assert(sizeof(TAuthenticationStatus) == 4);

// The hash of one data group as EF.SOD stores it and as calculated over the
// bytes read; either may be empty.
struct THashResult {
    TDigestData stored;
    TDigestData calculated;

    bool wasStored() const { return !stored.empty(); }
    bool wasCalculated() const { return !calculated.empty(); }
    // Only two non-empty, equal hashes match.
    bool matches() const;
    std::string toString(int32_t dg) const;
};

struct TCertDataItem {
    std::string title;  // "Document Signing" or "CSCA"
    std::string pem;
    std::string dump;
};

class TCertDataItemsList {
public:
    // The list keeps the item; the reference stays valid while it does.
    TCertDataItem& addItem(const std::string& sTitle, const std::string& sPem, const std::string& sDump);
    std::size_t count() const { return fItems.size(); }
    const TCertDataItem& operator[](std::size_t i) const { return *fItems.at(i); }
    void clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TCertDataItem>> fItems;
};

// Errors an authentication step reports besides its status; the ordinal is
// what a reader error of type tetAuthError carries.
enum TAuthErrorType : uint8_t {
    aeNone = 0,
    aeGeneric = 1,
    aeNotImplemented = 2,
    aeNoEFSODAvailable = 3,
    aeEFSOdHashNotSupported = 4,
    aeAASignatureFail = 5,
    aeAAWrongSignatureAlgo = 6,
    aeDSCantReadCerts = 7,
    aeDSNoCerts = 8,
    aeDSExpired = 9,
    aeNoMasterList = 10,
};
inline constexpr int kAuthErrorTypeCount = 11;
// The identifier ("aeDSNoCerts"); empty for a value outside the list.
std::string authErrorTypeIdentifier(TAuthErrorType type);

struct TAuthError {
    TAuthErrorType error = aeNone;
    std::string msg;
    bool isError() const { return error != aeNone; }
};

// One per read session: every status, the passive-authentication hashes per
// data group and the certificates met by the document signer check.
class TAuthenticationResultData {
public:
    TAuthenticationStatus passiveAuth;
    TAuthenticationStatus activeAuth;
    TAuthenticationStatus terminalAuth;  // never set in this system
    TAuthenticationStatus chipAuth;      // never set in this system
    TAuthenticationStatus sodDataIntegrity;
    TAuthenticationStatus socCSCADSStatus;
    TAuthenticationStatus compareComSod;
    TAuthenticationStatus mrzCompare;
    TAuthenticationStatus ageCheck;
    std::map<int32_t, THashResult> passiveAuthHashes;
    TCertDataItemsList certList;

    // Zeroes the nine statuses and empties certList; passiveAuthHashes is
    // kept (a fresh object is made for every read).
    void reset();
};

}  // namespace sorvane
