// The checks as this system runs them: active authentication, EF.COM against
// EF.SOD, the EF.SOD signature and its signer against the CSCA trust store,
// and passive authentication (every data group read against EF.SOD's hash).
//
// The document signer checked against the trust store is the certificate
// that verified EF.SOD's signature; an EF.SOD with more than one signer is
// refused. The trust store is built in memory from a container that verified,
// and from nothing else: a missing or failing container means "no master list".
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "chip_reading/Authentication/trust_store_settings.h"
#include "chip_reading/Authentication/uActiveAuthHandler.h"
#include "chip_reading/Authentication/uBasicAuthenticator.h"

namespace sorvane {

class TX509CertStore;

// The trust store's container file is there but cannot be read: the CSCA
// check cannot be made, as with certificates that cannot be read.
class ETrustStoreFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TNormalAuthenticator : public TBasicAuthenticator {
public:
    // Make it after the data groups are read: active authentication takes
    // its key from them at once.
    TNormalAuthenticator(const TSodFileBase* aSod, TAuthReader& aReader, TMRTDDocType aDocType,
                         TAuthSessionResult& aResults, const TAuthSettings& aConfig,
                         TTrustStoreSettings trustStore = TTrustStoreSettings::standard(),
                         TChallengeSource challengeSource = randomChallenge);
    ~TNormalAuthenticator() override;

    bool processAuth(int32_t aaDG, TAuthError& error) override;
    TAuthError doPA() override;
    TAuthError doAA(int32_t aaDG) override;
    TAuthError doDS() override;
    TAuthError doCOMSOD() override;

    const TActiveAuthHandler& aaHandler() const { return *fAAHandler; }

protected:
    // Fills the store from the verified container; false when there is no
    // usable master list, ETrustStoreFileError when the file cannot be read.
    // Virtual so that a test can put a fault in its place.
    virtual bool loadTrustStore(TX509CertStore& store);

private:
    struct TSodSignature;
    void checkIntegrity(const TSodSignature& signature);
    void checkCSCA(const TSodSignature& signature);
    void writePemCopy(const std::vector<uint8_t>& pem) const;

    TTrustStoreSettings fTrustStore;
    std::unique_ptr<TActiveAuthHandler> fAAHandler;
};

}  // namespace sorvane
