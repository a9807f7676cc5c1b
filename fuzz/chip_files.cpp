// The chip file decoders against arbitrary chip data. The first byte picks the
// decoder, the rest is the file. A decoder may raise only what its callers
// catch (EChipDataError, or a certificate time that makes no date);
// anything else, a crash or a leak is a finding. Every field of the decoded
// object is read, and chip texts go through the JSON writer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip_reading/crypto/OpenSSLUtils.h"
#include "chip_reading/icao/ICAOCOMFile.h"
#include "chip_reading/icao/ICAODG11File.h"
#include "chip_reading/icao/ICAODG12File.h"
#include "chip_reading/icao/ICAODG14File.h"
#include "chip_reading/icao/ICAODG15File.h"
#include "chip_reading/icao/ICAODG1File.h"
#include "chip_reading/icao/ICAOSODFile.h"
#include "chip_reading/icao/uCVCAFile.h"
#include "chip_reading/secinfo/ActiveAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationPublicKeyInfo.h"
#include "chip_reading/secinfo/PaceDomainParameterInfo.h"
#include "chip_reading/secinfo/PaceInfo.h"
#include "chip_reading/secinfo/TerminalAuthenticationInfo.h"
#include "chip_reading/secinfo/uCardAccessFile.h"
#include "platform/json_text.h"

using namespace sorvane;

namespace {

// Aborting makes the fuzzer record the input as a finding.
void require(bool ok)
{
    if (!ok) std::abort();
}

// Checks what every LDS file decoder keeps: its raw bytes are the whole input, and each recorded
// error has a real type and a message naming the decoding class.
void checkBase(const TTagLDSFile& file, std::span<const uint8_t> data)
{
    require(file.rawBytes().size() == data.size());
    for (const TLDSError& e : file.Errors()) {
        require(e.aType != lfeNoError);
        require(e.msg.find(std::string(file.className())) != std::string::npos);
    }
}

// Formats the document only to push decoded chip texts through the JSON writer; the text is
// discarded.
void json(const nlohmann::ordered_json& doc)
{
    (void)plat::jsonText(doc);
}

// Calls the common accessors of each security info, plus the extra accessors of the four kinds it
// picks out with dynamic_cast; an info of none of those kinds gets only the common calls.
void useInfos(const std::vector<std::unique_ptr<TSecurityInfo>>& infos)
{
    for (const auto& info : infos) {
        require(info != nullptr);
        (void)info->getEncoded();
        (void)info->getProtocolOIDString();
        if (auto* pace = dynamic_cast<TPaceInfo*>(info.get())) {
            (void)pace->getParamSpec();
            (void)pace->getParamSpecName();
            (void)pace->ParameterID().toString();
            (void)pace->ParameterID().lowByte();
        } else if (auto* pk = dynamic_cast<TChipAuthenticationPublicKeyInfo*>(info.get())) {
            // The public key may be absent on this info, so only a present one is turned into a
            // raw key.
            if (pk->pubKey) (void)pk->pubKey->asRawKey();
            (void)pk->keyID.toString();
        } else if (auto* aa = dynamic_cast<TActiveAuthenticationInfo*>(info.get())) {
            (void)aa->getAlgo();
            (void)aa->getDigest();
        } else if (auto* ca = dynamic_cast<TChipAuthenticationInfo*>(info.get())) {
            (void)ca->keyid.toInt64();
        }
    }
}

void decode(uint8_t which, const std::vector<uint8_t>& data)
{
    // Every first byte maps onto one of the nine decoders; for example 0x0B is 11, 11 % 9 = 2,
    // which picks DG1.
    switch (which % 9) {
        case 0: {
            const auto com = TICAOCOMFile::Create(data);
            checkBase(*com, data);
            const TComDGList list = com->getComDgList();
            // Each tag read from the file must yield exactly one entry in the data group list.
            require(list.size() == com->fTagList.size());
            json({{"lds", com->LDSVersion()}, {"unicode", com->UnicodeVersion()}});
            break;
        }
        case 1: {
            const auto sod = TICAOSODFile::Create(data);
            checkBase(*sod, data);
            // The data group list must have one entry per hash entry.
            require(sod->getSodDgList().size() == sod->hashInfo.size());
            json({{"algo", sod->algoID}, {"name", sod->algoName}, {"cert", sod->certAsText}});
            break;
        }
        case 2: {
            // The MRZ client's result type reads the MRZ as if it were its document.
            const auto dg1 = TICAODG1File::Create(
                data, [](const std::string& mrz) { return std::make_unique<lintara::TLintaraResult>(mrz); });
            checkBase(*dg1, data);
            if (dg1->mrzRes) (void)dg1->mrzRes->asJson(true);
            json({{"mrz", dg1->MRZ()}});
            break;
        }
        case 3: {
            const auto dg11 = TICAODG11File::Create(data);
            checkBase(*dg11, data);
            json({{"name", dg11->nameOfHolder}, {"others", dg11->otherNames}, {"place", dg11->placeOfBirth}});
            break;
        }
        case 4: {
            const auto dg12 = TICAODG12File::Create(data);
            checkBase(*dg12, data);
            json({{"authority", dg12->issuingAuthority}, {"issued", dg12->dateOfIssue}});
            break;
        }
        case 5: {
            const auto dg14 = TICAODG14File::Create(data);
            checkBase(*dg14, data);
            useInfos(dg14->securityInfos());
            break;
        }
        case 6: {
            const auto dg15 = TICAODG15File::Create(data);
            checkBase(*dg15, data);
            // A DG15 that decodes without raising must carry a public key.
            require(dg15->fPubKey != nullptr);
            (void)dg15->fPubKey->asRawKey();
            break;
        }
        case 7: {
            const auto cvca = TCVCAFile::Create(data);
            checkBase(*cvca, data);
            break;
        }
        default: {
            const TCardAccessFile cardAccess(data);
            useInfos(cardAccess.securityinfos);
            // PACE infos are drawn from the security infos, so there can never be more of them.
            require(cardAccess.getPaceInfos().size() <= cardAccess.securityinfos.size());
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    // An empty input has no selector byte to pick a decoder.
    if (size == 0) return 0;
    // The file is everything after the selector byte, so a one-byte input gives an empty file.
    const std::vector<uint8_t> data(input + 1, input + size);
    try {
        // Only the two exception kinds caught below are expected outcomes; any other type leaves
        // this function and counts as a finding.
        decode(input[0], data);
    } catch (const EChipDataError&) {
        // ETLVException, EOpenSSL and the other decoding faults.
    } catch (const std::range_error&) {
        // A certificate time with digits that make no date.
    }
    return 0;
}
