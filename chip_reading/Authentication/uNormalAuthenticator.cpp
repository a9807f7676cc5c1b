/*
 * Runs the four document checks in a fixed order and records each outcome in authData's status
 * fields. doDS opens EF.SOD's signature once into a TSodSignature that checkIntegrity and
 * checkCSCA both read. checkCSCA builds a fresh certificate store on each call from the signed
 * container through loadTrustStore, which also writes a PEM copy when loading succeeds. Each check
 * first honours its setting in fConfig, then reports a missing EF.SOD as not executed. Of the four
 * steps only doPA can return an error; the others return an empty TAuthError.
 */
#include "chip_reading/Authentication/uNormalAuthenticator.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "chip_reading/Authentication/uBrelmSignedDataFile.h"
#include "chip_reading/crypto/OpenSSLUtils.h"
#include "chip_reading/tlv/chip_data_error.h"
#include "platform/app_folders.h"
#include "platform/atomic_file.h"

namespace sorvane {

using Reason = TAuthenticationReason;

TNormalAuthenticator::TNormalAuthenticator(const TSodFileBase* aSod, TAuthReader& aReader,
                                           TMRTDDocType aDocType, TAuthSessionResult& aResults,
                                           const TAuthSettings& aConfig, TTrustStoreSettings trustStore,
                                           TChallengeSource challengeSource)
    : TBasicAuthenticator(aSod, aReader, aDocType, aResults, aConfig),
      fTrustStore(std::move(trustStore)),
      fAAHandler(std::make_unique<TActiveAuthHandler>(aDocType, aReader, aResults, aConfig, *this,
                                                      std::move(challengeSource)))
{
}

TNormalAuthenticator::~TNormalAuthenticator() = default;

bool TNormalAuthenticator::processAuth(int32_t aaDG, TAuthError& error)
{
    bool result = true;
    // Each step overwrites error, so after the four runs it holds doPA's outcome; any error
    // outcome is also added to the error list and makes the result false.
    const auto run = [&](TAuthError outcome) {
        error = outcome;
        if (outcome.isError()) {
            addAuthError(outcome.error, true, outcome.msg, -1);
            result = false;
        }
    };
    run(doAA(aaDG));
    run(doCOMSOD());
    run(doDS());
    run(doPA());
    return result;
}

TAuthError TNormalAuthenticator::doAA(int32_t aaDG)
{
    TAuthenticationStatus& status = authData.activeAuth;
    if (!fConfig.performAA) {
        status.change(asNOT_EXECUTED, Reason::DISABLED_BY_USER);
    } else if (aaDG >= 1 && fResults.hasSuppDG(aaDG) && fResults.rawDGS().count(aaDG) != 0) {
        TAuthReaderError error;
        fAAHandler->performAA(error);
        if (error.isError()) fResults.addError(error, true);
    } else {
        // A supported but unread data group is reported as not read, and any other as not on the
        // chip.
        status.change(asNOT_EXECUTED,
                      fResults.hasSuppDG(aaDG) ? Reason::FILE_NOT_READ : Reason::FILE_NOT_ON_CHIP);
    }
    if (fConfig.performAA && fConfig.logReading) fReader.log("AA RES : ", status.toString(), "");
    return {};
}

TAuthError TNormalAuthenticator::doCOMSOD()
{
    TAuthenticationStatus& status = authData.compareComSod;
    if (!fConfig.performSODCOMCompare) {
        status.change(asNOT_EXECUTED, Reason::DISABLED_BY_USER);
    } else if (!fSod) {
        status.change(asNOT_EXECUTED, Reason::PA_NO_EFSOD);
    } else {
        const TComDGList com = fResults.comDGs();
        const TComDGList sod = fSod->getSodDgList();
        // The lists match when they have the same nonzero length and each EF.COM entry occurs in
        // EF.SOD's list. For example, {1, 2, 11} against {1, 2, 12} fails on 11 with
        // COMSOD_MAP_DIFFERS, while {1, 2} against {1, 2, 3} fails on length.
        if (!com.empty() && com.size() == sod.size()) {
            bool all = true;
            for (const int32_t dg : com) all = all && dgListContains(sod, dg);
            if (all)
                status.change(asPASSED);
            else
                status.change(asFAILED, Reason::COMSOD_MAP_DIFFERS);
        } else {
            status.change(asFAILED, Reason::COMSOD_LENGTH_DIFFERS);
        }
    }
    return {};
}

// EF.SOD's signature, opened and verified once for both document signer
// checks. unreadable: the signed data or its certificates could not be read.
struct TNormalAuthenticator::TSodSignature {
    TPKCS7 pkcs7;
    int32_t certificates = 0;
    int32_t verified = 0;
    std::unique_ptr<TX509Certificate> signer;
    bool unreadable = false;
};

TAuthError TNormalAuthenticator::doDS()
{
    TSodSignature signature;
    // The signature is opened only when one of the two checks will use it. VerifyNew runs only
    // when at least one certificate is carried, so otherwise verified stays 0 and signer stays
    // null.
    if (fSod && (fConfig.performDSIntegrity || fConfig.performDSCSCA)) {
        try {
            signature.pkcs7.Open(fSod->sodRawData);
            signature.certificates = signature.pkcs7.CountCertificate();
            if (signature.certificates > 0) signature.verified = signature.pkcs7.VerifyNew(&signature.signer);
        } catch (const EChipDataError&) {
            // A data error while opening marks the signature unreadable for both checks instead of
            // ending doDS.
            signature.unreadable = true;
        }
    }
    checkIntegrity(signature);
    checkCSCA(signature);
    return {};
}

void TNormalAuthenticator::checkIntegrity(const TSodSignature& signature)
{
    TAuthenticationStatus& status = authData.sodDataIntegrity;
    if (!fConfig.performDSIntegrity) {
        status.change(asNOT_EXECUTED, Reason::DISABLED_BY_USER);
        return;
    }
    if (!fSod) {
        status.change(asNOT_EXECUTED, false);
        return;
    }
    const auto unreadable = [&] {
        status.change(asNOT_EXECUTED, Reason::DS_ERROR);
        addAuthError(aeDSCantReadCerts, true, "", -1);
    };
    // Data and OpenSSL errors of the chip's certificates end the check (a
    // validity date that makes no date counts as expired); any other
    // exception is a fault of ours and goes on.
    try {
        if (signature.unreadable) {
            unreadable();
        } else if (signature.certificates <= 0) {
            status.change(asNOT_EXECUTED, Reason::DS_SECURITY_FAILURE);
            addAuthError(aeDSNoCerts, true, "", -1);
        } else {
            // The certificate whose key verified the signature is the signer;
            // when the signature does not verify, the first one carried.
            const std::unique_ptr<TX509Certificate>& signer = signature.signer;
            // shown is filled only when there is no verifying signer, so cert refers to an owned
            // certificate for the rest of the block.
            const std::unique_ptr<TX509Certificate> shown = signer ? nullptr : signature.pkcs7.Certificate(0);
            const TX509Certificate& cert = signer ? *signer : *shown;
            // Expiry is tested first, so an expired certificate reports DS_CERT_EXPIRED even when
            // the signature also failed.
            if (cert.IsExpired()) {
                status.change(asFAILED, Reason::DS_CERT_EXPIRED);
                addAuthError(aeDSExpired, true, "", -1);
            } else if (signature.verified != 1) {
                status.change(asFAILED, Reason::DS_MISMATCH);
            } else if (!signer) {
                // Verified, but by more than one signer: which one vouches for
                // the data cannot be told.
                status.change(asFAILED, Reason::DS_SECURITY_FAILURE);
            } else {
                status.change(asPASSED);
            }
        }
    } catch (const EChipDataError&) {
        unreadable();
    }
    if (fConfig.logReading) fReader.log("DS INtegrity : ", status.toString(), "");
}

void TNormalAuthenticator::checkCSCA(const TSodSignature& signature)
{
    TAuthenticationStatus& status = authData.socCSCADSStatus;
    if (!fConfig.performDSCSCA) {
        status.change(asNOT_EXECUTED, Reason::DISABLED_BY_USER);
        return;
    }
    if (!fSod) {
        status.change(asNOT_EXECUTED, false);
        return;
    }
    // As in checkIntegrity; a trust-store file that cannot be read counts too.
    try {
        const std::unique_ptr<TX509Certificate>& signer = signature.signer;
        if (signature.unreadable) {
            addAuthError(aeDSCantReadCerts, true, "", -1);
        } else if (signature.certificates <= 0) {
            addAuthError(aeDSNoCerts, true, "", -1);
            status.change(asNOT_EXECUTED, Reason::DS_SECURITY_FAILURE);
        } else if (signature.verified != 1 || !signer) {
            // Only the certificate that verifiably signed EF.SOD may be
            // vouched for by the trust store; there is none (bad signature
            // or several signers).
            status.change(asFAILED, Reason::DS_SECURITY_FAILURE);
        } else {
            // The signer is listed before the store is loaded, so it appears even when no master
            // list is found.
            authData.certList.addItem("Document Signing", signer->asPEM(), signer->Text());
            TX509CertStore store;
            if (!loadTrustStore(store)) {
                addAuthError(aeNoMasterList, true, "", -1);
                status.change(asNOT_EXECUTED, Reason::DS_CSCA_NOMASTERLIST);
            } else {
                std::unique_ptr<TX509Certificate> issuer;
                // issuer is listed whenever Verify supplies one, even when the verdict is failed.
                if (store.Verify(*signer, issuer) == 1)
                    status.change(asPASSED);
                else
                    status.change(asFAILED, Reason::DS_NO_CSCA_FOUND);
                if (issuer) authData.certList.addItem("CSCA", issuer->asPEM(), issuer->Text());
            }
        }
    } catch (const EChipDataError&) {
        addAuthError(aeDSCantReadCerts, true, "", -1);
    } catch (const ETrustStoreFileError&) {
        addAuthError(aeDSCantReadCerts, true, "", -1);
    }
    if (fConfig.logReading) fReader.log("DS CSCA verify : ", status.toString(), "");
}

bool TNormalAuthenticator::loadTrustStore(TX509CertStore& store)
{
    std::error_code ec;
    // The error_code overload keeps is_regular_file from throwing. An empty path or a missing file
    // means no master list, not a read error.
    if (fTrustStore.containerPath.empty() || !std::filesystem::is_regular_file(fTrustStore.containerPath, ec))
        return false;
    TBrelmSignedDataFile container(fTrustStore.fileConstant);
    std::ifstream in(fTrustStore.containerPath, std::ios::binary);
    // A file that exists but cannot be opened raises ETrustStoreFileError, which checkCSCA turns
    // into aeDSCantReadCerts.
    if (!in) throw ETrustStoreFileError("Cannot open the trust store");
    container.LoadFromStream(in);
    // Verify must come before signeddata, which returns the payload without checking the digest.
    if (!container.Verify()) return false;
    std::vector<uint8_t> pem;
    try {
        pem = container.signeddata();
    } catch (const EDecompressionError&) {
        return false;  // a payload that does not inflate (or inflates too far) is no master list
    }
    // A payload that yields no certificate counts as no master list; the copy is written only
    // after the store holds at least one.
    if (store.addPemCertificates(pem) <= 0) return false;
    writePemCopy(pem);
    return true;
}

void TNormalAuthenticator::writePemCopy(const std::vector<uint8_t>& pem) const
{
    // For inspection only: nothing reads it back, so a failed write changes no verdict.
    if (fTrustStore.pemCopyPath.empty()) return;
    // A directory that cannot be made only skips the copy.
    if (!plat::ensureDirectory(plat::dirName(fTrustStore.pemCopyPath))) return;
    // Public certificates: readable by all, as any file written here.
    plat::writeFileAtomic(fTrustStore.pemCopyPath, std::string(pem.begin(), pem.end()), 0644);
}

TAuthError TNormalAuthenticator::doPA()
{
    TAuthenticationStatus& status = authData.passiveAuth;
    TAuthError outcome;
    if (!fConfig.performPA) {
        status.change(asNOT_EXECUTED, Reason::DISABLED_BY_USER);
        return outcome;
    }
    if (!fSod) {
        outcome = TAuthError{aeNoEFSODAvailable, ""};
    } else {
        status.change(asNOT_EXECUTED, true);
        // The hash algorithm comes from EF.SOD's algorithm identifier; one with no provider leaves
        // PA not executed.
        const TDigestProvider* provider = digestManager().digestByOID(fSod->algoID);
        if (!provider) {
            outcome = TAuthError{aeEFSOdHashNotSupported, ""};
            status.change(asNOT_EXECUTED, Reason::PA_SOD_HASTYPE_NOTSUPPORTED);
        } else {
            const auto& raw = fResults.rawDGS();
            std::map<int32_t, TDigestData> calculated;
            // Every data group read is hashed, whether or not EF.SOD lists it.
            for (const auto& [dg, bytes] : raw) calculated[dg] = provider->process(bytes);

            bool allMatch = true;
            bool allStored = true;
            int compared = 0;  // data groups with both a stored and a calculated hash
            std::set<int32_t> listed;
            for (const auto& [dg, stored] : fSod->hashInfo) {
                const auto found = calculated.find(dg);
                // A data group that EF.SOD lists but that was not read gets an empty calculated
                // hash, so it takes no part in the three tallies.
                THashResult entry{stored, found != calculated.end() ? found->second : TDigestData{}};
                if (entry.wasCalculated() && !entry.matches()) allMatch = false;
                if (entry.wasCalculated() && !entry.wasStored()) allStored = false;
                if (entry.wasCalculated() && entry.wasStored()) ++compared;
                authData.passiveAuthHashes[dg] = std::move(entry);
                listed.insert(dg);
            }
            // Data groups read but not listed in EF.SOD are recorded with an empty stored hash;
            // they do not change the verdict.
            for (const auto& [dg, hash] : calculated)
                if (!listed.count(dg)) authData.passiveAuthHashes[dg] = THashResult{{}, hash};

            // A mismatch outranks a missing stored hash in the reason. Example: EF.SOD lists 1 and
            // 2, only DG1 was read and it matches, so compared is 1 and PA passes; with nothing
            // read, compared is 0 and the reason is FILE_NOT_READ.
            if (!allMatch || !allStored) {
                status.change(asFAILED,
                              allMatch ? Reason::PA_NOT_ALL_HASHES_STORED : Reason::PA_NOT_ALL_HASHES_MATCH);
            } else if (compared == 0) {
                // Nothing was compared, so nothing is vouched for.
                status.change(asNOT_EXECUTED,
                              raw.empty() ? Reason::FILE_NOT_READ : Reason::PA_NOT_ALL_HASHES_STORED);
            } else {
                status.change(asPASSED, Reason::arUNKNOWN);
            }
        }
    }
    if (fConfig.logReading) fReader.log(" PA STATE : ", status.toString(), "");
    return outcome;
}

}  // namespace sorvane
