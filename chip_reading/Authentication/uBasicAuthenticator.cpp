#include "chip_reading/Authentication/uBasicAuthenticator.h"

namespace sorvane {

TBasicAuthenticator::TBasicAuthenticator(const TSodFileBase* aSod, TAuthReader& aReader,
                                         TMRTDDocType aDocType, TAuthSessionResult& aResults,
                                         const TAuthSettings& aConfig)
    : fSod(aSod),
      fReader(aReader),
      fDocType(aDocType),
      fResults(aResults),
      fConfig(aConfig),
      authData(aResults.authenticationResults())
{
}

TBasicAuthenticator::~TBasicAuthenticator() = default;

void TBasicAuthenticator::addAuthError(TAuthErrorType aType, bool breaking, const std::string& msg,
                                       int32_t data)
{
    fResults.addAuthError(msg, aType, breaking, data);
}

bool TBasicAuthenticator::processAuth(int32_t /*aaDG*/, TAuthError& error)
{
    error = TAuthError{aeNotImplemented, ""};
    return false;
}

TAuthError TBasicAuthenticator::doPA()
{
    return TAuthError{aeNotImplemented, ""};
}

TAuthError TBasicAuthenticator::doAA(int32_t /*aaDG*/)
{
    return TAuthError{aeNotImplemented, ""};
}

TAuthError TBasicAuthenticator::doDS()
{
    return TAuthError{aeNotImplemented, ""};
}

TAuthError TBasicAuthenticator::doCOMSOD()
{
    return TAuthError{aeNotImplemented, ""};
}

}  // namespace sorvane
