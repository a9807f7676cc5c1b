// EF.SOD's common base (ICAO and EU driving licence): the document security
// object, a CMS SignedData whose content (the LDSSecurityObject) lists one
// hash per data group. Subclasses give the outer tag (0x77).
//
// The hashes, the algorithm and the certificate text are taken only when the
// signed data carries exactly one certificate; otherwise they stay empty and
// signerExpirationOK false. A structure that OpenSSL cannot read as PKCS #7
// raises EOpenSSL out of Create. The signature itself is not checked here
// (passive authentication does that with sodRawData).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "chip_reading/crypto/OpenSSLUtils.h"
#include "chip_reading/crypto/uDigestManager.h"
#include "chip_reading/lds/uComFileBase.h"
#include "chip_reading/lds/uTagLDSFile.h"

namespace sorvane {

class TSodFileBase : public TTagLDSFile {
public:
    ~TSodFileBase() override;

    // The data-group numbers of hashInfo, ascending.
    virtual TComDGList getSodDgList() const;

    // Dotted object identifier of the hash algorithm; empty when absent.
    std::string algoID;
    // Its name from the digest table ("SHA-256"); empty when unknown.
    std::string algoName;
    // The outer object's value: the CMS ContentInfo.
    TTLVByteArray sodRawData;
    // The one certificate is valid now (UTC).
    bool signerExpirationOK = false;
    // Data-group number -> stored hash (a later entry for a number replaces
    // an earlier one; a number that is not decimal is -1).
    std::map<int32_t, TDigestData> hashInfo;
    // The opened signed data; set once decoding got that far.
    std::unique_ptr<TPKCS7> pkcs7;
    // The certificate in OpenSSL's printed form.
    std::string certAsText;

protected:
    using TTagLDSFile::TTagLDSFile;
    void afterCreate() override;
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
