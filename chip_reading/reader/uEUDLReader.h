// The document reader for EU driving licences with a chip: the licence
// application, its file map and data-group files, and access control by
// plain access, else BAP.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chip_reading/reader/uMrtdReader.h"

namespace sorvane {

class TEUDLReader : public TMRTDReader {
public:
    TEUDLReader(TCardTransport& refConnector, TScanSessionConfig& refConfig);
    ~TEUDLReader() override;

    // Plain access, else BAP; the access mode and skipPace change nothing.
    TSMProvider* setupCardAccess(const TAccessKeySource& keySource, TAccessControlInfo& accessInfo,
                                 TCardAccessMode accessMode, bool& Error) override;
    std::string groupNameDesc(int32_t dg) const override;
    int32_t DG2TAG(int32_t dg) const override;
    int32_t TAG2DG(int32_t tag) const override;
    int32_t AADG() const override { return 13; }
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

    // The file identifier of a licence tag; 00 00 for any other tag.
    TFileId tag2fid(int32_t tag) const;
};

}  // namespace sorvane
