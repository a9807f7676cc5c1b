/*
 * Reads an EU driving licence chip through the shared TMRTDReader machinery and supplies the
 * licence family's pieces: the application to select, the tag and file maps from eudlFileTable,
 * the COM, SOD and data-group parsers, and BAP keyed from the MRZ. setupCardAccess selects the
 * application first. It then tries the files without secure messaging and turns to BAP only when
 * that fails. From then on the base reader's Send wraps every command in whatever secure messager
 * is set.
 */
#include "chip_reading/reader/uEUDLReader.h"

#include <array>

#include "chip_reading/access/uBAPKeySource.h"
#include "chip_reading/access/uBAPProvider.h"
#include "chip_reading/eudl/EUDLCOMFile.h"
#include "chip_reading/eudl/EUDLDG11File.h"
#include "chip_reading/eudl/EUDLDG12File.h"
#include "chip_reading/eudl/EUDLDG13File.h"
#include "chip_reading/eudl/EUDLDG14File.h"
#include "chip_reading/eudl/EUDLDG1File.h"
#include "chip_reading/eudl/EUDLDG5File.h"
#include "chip_reading/eudl/EUDLDG6File.h"
#include "chip_reading/eudl/EUDLSODFile.h"
#include "chip_reading/eudl/eudl_file_table.h"
#include "chip_reading/reader/reader_family_maps.h"
#include "chip_reading/result/EUDLDocumentResultData.h"
#include "chip_reading/result/uEUDLCardFileDisector.h"

namespace sorvane {

namespace {

// The licence application's identifier, which selectByNameAPDU sends when the application is
// selected.
constexpr std::array<uint8_t, 11> kEudlAID{0xA0, 0x00, 0x00, 0x04, 0x56, 0x45, 0x44, 0x4C, 0x2D, 0x30, 0x31};
// File identifiers of EF.COM and EF.SOD, read through readSecurityFile.
constexpr TFileId kFidCom = 0x001E;
constexpr TFileId kFidSod = 0x001D;

}  // namespace

TEUDLReader::TEUDLReader(TCardTransport& refConnector, TScanSessionConfig& refConfig)
    : TMRTDReader(refConnector, refConfig)
{
    initSessionObjects();
}

TEUDLReader::~TEUDLReader() = default;

TSMProvider* TEUDLReader::setupCardAccess(const TAccessKeySource& keySource, TAccessControlInfo& accessInfo,
                                          TCardAccessMode, bool& Error)
{
    // Licences are not opened with PACE, whatever skipPace says.
    Error = true;
    TTagError selectError;
    selectApplication(selectError);
    // A failed application select is noted among the access attempts and ends the setup with Error
    // still true.
    if (selectError.isError()) {
        noteAccessAttempt("the application", selectError);
        return secureMessaging();
    }
    // When plainSelectWorks accepts EF.COM, the chip is read without protection and BAP is never
    // tried.
    if (plainSelectWorks(kFidCom)) {
        accessInfo.updatePlain(true, true);
        Error = false;
        return secureMessaging();
    }
    // Starts clear so that only what performBAC reports decides the outcome.
    TTagError attemptError = noTagError();
    TBAPProvider bap(*this);
    bap.performBAC(keySource, accessInfo, attemptError);
    // BAP counts as done only when it both set a secure messager and left no error; either one
    // alone is noted as a failed BAP attempt.
    const bool ok = secureMessaging() != nullptr && attemptError.isOK();
    if (ok)
        accessInfo.updateBAP(true, true);
    else
        noteAccessAttempt("BAP", attemptError);
    Error = !ok;
    // Every path returns the current secure messager, which may be none.
    return secureMessaging();
}

std::string TEUDLReader::groupNameDesc(int32_t dg) const
{
    switch (dg) {
        case 1:
            return "DG1 (License Holder Info)";
        case 5:
            return "DG5 (Signature)";
        case 6:
            return "DG6 (Face)";
        case 11:
            return "DG11 (AHolder Info)";
        case 12:
            return "DG12 (Document Info)";
        case 13:
            return "DG13 (AA)";
        case 14:
            return "DG14 (Security Info)";
        default:
            return "Unknown EUDL DG \\(dg)";
    }
}

int32_t TEUDLReader::DG2TAG(int32_t dg) const
{
    return familyDG2TAG(eudlFileTable(), dg);
}

int32_t TEUDLReader::TAG2DG(int32_t tag) const
{
    return dgOfTag(eudlFileTable(), tag);
}

TFileId TEUDLReader::tag2fid(int32_t tag) const
{
    return familyTag2fid(eudlFileTable(), tag, 0x0000);
}

std::unique_ptr<TCOMFileBase> TEUDLReader::getComFile(TTagError& error)
{
    // EF.COM is read with no progress item and EF.SOD with one; parse failures carry the given
    // prefix.
    return readSecurityFile<TEUDLCOMFile>(*this, kFidCom, "EF.COM", "COMFile - ", true, error);
}

std::unique_ptr<TSodFileBase> TEUDLReader::getSodFile(TTagError& error)
{
    return readSecurityFile<TEUDLSodFile>(*this, kFidSod, "EF.SOD", "SODFile - ", false, error);
}

std::unique_ptr<TCVCAFile> TEUDLReader::getCVCAFile(TTagError& error)
{
    // The licence family has no separate CVCA read, so callers always get a not-implemented error
    // and no file.
    error = newTagError(tetNotImplemented, "EF.CVCA is not read on its own", -1, -1);
    return nullptr;
}

TIntArr TEUDLReader::allSuppDGs() const
{
    // Every group that processDataGroup can parse, in ascending order.
    return {1, 5, 6, 11, 12, 13, 14};
}

TIntArr TEUDLReader::filterSupportedDGs(const TIntArr& dgs) const
{
    // Only groups whose bit is set in readEUDLDGs pass; a mask of 0x20, for example, keeps just
    // DG5.
    return filterByDGMask(dgs, config().readEUDLDGs());
}

TFileId TEUDLReader::fidFromDG(int32_t dg) const
{
    // An unknown group gives tag -1, and with no table entry for that tag, file 0000.
    return tag2fid(DG2TAG(dg));
}

uint8_t TEUDLReader::DGFromfid(TFileId fid) const
{
    return familyDGFromfid(fid);
}

std::unique_ptr<TDataGroup> TEUDLReader::processDataGroup(int32_t dg, TFileId, const TTLVByteArray& data)
{
    // Dispatches on the table's tag rather than on the group number, so a group the table does not
    // map gives no file.
    switch (DG2TAG(dg)) {
        case 0x61:
            return TEUDLDG1File::Create(data);
        case 0x67:
            return TEUDLDG5File::Create(data);
        case 0x75:
            return TEUDLDG6File::Create(data);
        case 0x6D:
            return TEUDLDG11File::Create(data);
        case 0x71:
            return TEUDLDG12File::Create(data);
        case 0x6F:
            return TEUDLDG13File::Create(data);
        case 0x6E:
            return TEUDLDG14File::Create(data);
        default:
            return nullptr;
    }
}

TISO7816APDU TEUDLReader::appSelectAPDU() const
{
    return selectByNameAPDU(kEudlAID);
}

TISO7816APDU TEUDLReader::masterFileApdu() const
{
    return selectMasterFileAPDU();
}

std::unique_ptr<TCardFileDisector> TEUDLReader::getDisector()
{
    // The dissector writes into the result data made by initDocResultData, so this cast holds only
    // while that override builds the licence result type.
    return std::make_unique<TEUDLCardFileDisector>(
        static_cast<TEUDLDocumentResultData*>(documentResultData.get()));
}

std::unique_ptr<TAccessKeySource> TEUDLReader::getAccessKeySource()
{
    // BAP keys come from the MRZ held as keyMRZ.
    return std::make_unique<TBAPKeySource>(keyMRZ());
}

std::unique_ptr<TDocumentResultData> TEUDLReader::initDocResultData()
{
    // The result data parses MRZ texts with the reader's parser.
    return std::make_unique<TEUDLDocumentResultData>(mrzParser());
}

}  // namespace sorvane
