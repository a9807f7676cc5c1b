// The base of the chip checks run after a read: the error record and the
// slots for active authentication, the EF.COM/EF.SOD comparison, the two
// document signer checks and passive authentication. Each check leaves one
// status in the session's authentication results.
#pragma once

#include <cstdint>
#include <string>

#include "chip_reading/Authentication/auth_session.h"
#include "chip_reading/lds/uSodFileBase.h"
#include "chip_reading/result/uDocumentResultData.h"

namespace sorvane {

class TBasicAuthenticator {
public:
    // Keeps references only; everything must outlive the authenticator.
    // aSod may be null (no EF.SOD read).
    TBasicAuthenticator(const TSodFileBase* aSod, TAuthReader& aReader, TMRTDDocType aDocType,
                        TAuthSessionResult& aResults, const TAuthSettings& aConfig);
    virtual ~TBasicAuthenticator();
    TBasicAuthenticator(const TBasicAuthenticator&) = delete;
    TBasicAuthenticator& operator=(const TBasicAuthenticator&) = delete;

    // A reader error of type tetAuthError (p1 the type, p2 data) in the session's list.
    void addAuthError(TAuthErrorType aType, bool breaking, const std::string& msg, int32_t data);

    // Runs every check; false when one reported an error; error holds
    // passive authentication's outcome.
    virtual bool processAuth(int32_t aaDG, TAuthError& error);
    virtual TAuthError doPA();
    virtual TAuthError doAA(int32_t aaDG);
    virtual TAuthError doDS();
    virtual TAuthError doCOMSOD();

protected:
    const TSodFileBase* fSod;
    TAuthReader& fReader;
    TMRTDDocType fDocType;
    TAuthSessionResult& fResults;
    const TAuthSettings& fConfig;
    TAuthenticationResultData& authData;
};

}  // namespace sorvane
