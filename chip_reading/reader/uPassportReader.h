// The document reader for ICAO passports and identity cards: the LDS1
// application, its file map, its data-group files, and access control by
// plain access, BAC and PACE in the order the read settings ask for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chip_reading/reader/uMrtdReader.h"

namespace sorvane {

class TPassportReader : public TMRTDReader {
public:
    TPassportReader(TCardTransport& refConnector, TScanSessionConfig& refConfig);
    ~TPassportReader() override;

    // Fast order: plain, BAC, then PACE (after the application could not be
    // selected or BAC reported an error). Secure order: PACE, plain, BAC.
    // ageModeSmartScan forces the fast order. Returns the provider in force.
    TSMProvider* setupCardAccess(const TAccessKeySource& keySource, TAccessControlInfo& accessInfo,
                                 TCardAccessMode accessMode, bool& Error) override;
    std::string groupNameDesc(int32_t dg) const override;
    int32_t DG2TAG(int32_t dg) const override;
    int32_t TAG2DG(int32_t tag) const override;
    int32_t AADG() const override { return 15; }
    std::unique_ptr<TCOMFileBase> getComFile(TTagError& error) override;
    std::unique_ptr<TSodFileBase> getSodFile(TTagError& error) override;
    std::unique_ptr<TCVCAFile> getCVCAFile(TTagError& error) override;
    TIntArr allSuppDGs() const override;
    TIntArr filterSupportedDGs(const TIntArr& dgs) const override;
    TFileId fidFromDG(int32_t dg) const override;
    uint8_t DGFromfid(TFileId fid) const override;
    std::unique_ptr<TDataGroup> processDataGroup(int32_t dg, TFileId fid, const TTLVByteArray& data) override;
    TISO7816APDU appSelectAPDU() const override;
    TISO7816APDU masterFileApdu() const override;
    std::unique_ptr<TCardFileDisector> getDisector() override;
    std::unique_ptr<TAccessKeySource> getAccessKeySource() override;
    std::unique_ptr<TDocumentResultData> initDocResultData() override;

    // The file identifier of an LDS tag (EF.COM, EF.SOD, DG1 to DG16); 01 00
    // for any other tag.
    TFileId tag2fid(int32_t tag) const;
};

}  // namespace sorvane
