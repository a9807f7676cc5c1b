/*
 * Reads the chip of a passport or identity card. It picks the access method, maps data-group
 * numbers to tags and file identifiers, reads EF.COM and EF.SOD, and parses each supported data
 * group into its own file class. setupCardAccess selects the application and, after BAC or PACE,
 * leaves a secure-messaging provider in place. A number goes to its tag through the family's file
 * table (DG2TAG), and the tag goes to a file identifier (tag2fid). processDataGroup then picks the
 * parser by tag. getDisector relies on initDocResultData having made ICAO result data.
 */
#include "chip_reading/reader/uPassportReader.h"

#include <array>

#include "chip_reading/access/uBACKeySource.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/access/uPaceProvider.h"
#include "chip_reading/icao/ICAOCOMFile.h"
#include "chip_reading/icao/ICAODG11File.h"
#include "chip_reading/icao/ICAODG12File.h"
#include "chip_reading/icao/ICAODG14File.h"
#include "chip_reading/icao/ICAODG15File.h"
#include "chip_reading/icao/ICAODG1File.h"
#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/icao/ICAODG7File.h"
#include "chip_reading/icao/ICAOSODFile.h"
#include "chip_reading/icao/icao_file_table.h"
#include "chip_reading/reader/reader_family_maps.h"
#include "chip_reading/result/ICAODocumentResultData.h"
#include "chip_reading/result/uICAOCardFileDisector.h"

namespace sorvane {

namespace {

// The application name that appSelectAPDU sends in a select-by-name command.
constexpr std::array<uint8_t, 7> kIcaoAID{0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};
// The file identifier of EF.COM. plainSelectWorks also probes this file to learn whether the card
// answers without access control.
constexpr TFileId kFidCom = 0x011E;
constexpr TFileId kFidSod = 0x011D;

}  // namespace

TPassportReader::TPassportReader(TCardTransport& refConnector, TScanSessionConfig& refConfig)
    : TMRTDReader(refConnector, refConfig)
{
    // Called in this constructor, so any virtual call it makes reaches this class's overrides
    // rather than the base's.
    initSessionObjects();
}

TPassportReader::~TPassportReader() = default;

TSMProvider* TPassportReader::setupCardAccess(const TAccessKeySource& keySource,
                                              TAccessControlInfo& accessInfo, TCardAccessMode accessMode,
                                              bool& Error)
{
    // Starts as failure. Only a working plain select, BAC or PACE clears it, so every other path
    // returns with Error still true.
    Error = true;
    // Every attempt below writes into this one value and the branches test it afterwards, so the
    // order of the calls decides which error is seen.
    TTagError attemptError = noTagError();

    auto bacAttempt = [&] {
        TBacProvider bac(*this);
        bac.performBAC(keySource, accessInfo, attemptError);
        // Success needs both a provider in place and no error; a provider on its own does not
        // count.
        const bool ok = secureMessaging() != nullptr && attemptError.isOK();
        if (ok)
            accessInfo.updateBAC(true, true);
        else
            noteAccessAttempt("BAC", attemptError);
        return ok;
    };
    auto paceAttempt = [&] {
        // PACE gets the card access data (cardAccess) as well as the reader.
        TPaceProvider pace(cardAccess.get(), *this);
        pace.performPACE(keySource, accessInfo, attemptError);
        const bool ok = secureMessaging() != nullptr && attemptError.isOK();
        if (ok)
            accessInfo.updatePace(true, true);
        else
            noteAccessAttempt("PACE", attemptError);
        return ok;
    };
    // After the application is selected: plain access, else BAC.
    auto plainThenBac = [&] {
        // If EF.COM can be selected without keys, the chip needs no access control and BAC is
        // skipped.
        if (plainSelectWorks(kFidCom)) {
            accessInfo.updatePlain(true, true);
            Error = false;
            return;
        }
        Error = !bacAttempt();
    };

    // A card that cannot be reached is on the list with its cause already.
    auto applicationNotSelected = [&] {
        // The generic error is added only when noteAccessAttempt has not already put the cause on
        // the list.
        noteAccessAttempt("the application", attemptError);
        if (!attemptError.listed)
            sessionResults().addError(
                newTagError(tetCantSelectApplication, "Cannot select application on Chip", -1, -1), true);
    };

    // ageModeSmartScan forces the fast order, whatever accessMode says.
    const bool fast = config().ageModeSmartScan() || accessMode == amFAST;
    // The selects around PACE write their results here, and nothing checks them.
    TTagError ignored;
    if (fast) {
        selectApplication(attemptError);
        if (attemptError.isError()) {
            applicationNotSelected();
        } else {
            plainThenBac();
        }
        // Reached when the application could not be selected or BAC failed. A plain access that
        // worked leaves attemptError clear, so PACE is not tried.
        if (attemptError.isError() && !config().skipPace()) {
            // The application selected above is left first, so PACE starts from the master file,
            // as it does in the secure order, where it comes before any application select.
            selectMasterFile(ignored);
            if (paceAttempt()) {
                // The application is selected again over the PACE channel; Error is cleared on
                // PACE alone.
                selectApplication(ignored);
                Error = false;
            }
        }
    } else {
        // With skipPace, the secure order is plain access then BAC. A failed PACE falls through to
        // that same path.
        if (!config().skipPace() && paceAttempt()) {
            selectApplication(ignored);
            Error = false;
        } else {
            selectApplication(attemptError);
            if (attemptError.isError()) {
                applicationNotSelected();
            } else {
                plainThenBac();
            }
        }
    }
    // The provider that BAC or PACE left. Plain access does not set one here.
    return secureMessaging();
}

std::string TPassportReader::groupNameDesc(int32_t dg) const
{
    // Covers the same seven numbers as allSuppDGs; any other number gets the unsupported text.
    switch (dg) {
        case 1:
            return "DG1 (MRZ)";
        case 2:
            return "DG2 (Face)";
        case 7:
            return "DG7 (ID Features)";
        case 11:
            return "DG11 (Holder Information)";
        case 12:
            return "DG12 (Document Information)";
        case 14:
            return "DG14 (Security Info)";
        case 15:
            return "DG15 (AA)";
        default:
            return "Unsupported ICAO DG\\(dg)";
    }
}

int32_t TPassportReader::DG2TAG(int32_t dg) const
{
    // For example, fidFromDG(1) goes through DG2TAG to DG1's tag, then through tag2fid to its file
    // identifier.
    return familyDG2TAG(icaoFileTable(), dg);
}

int32_t TPassportReader::TAG2DG(int32_t tag) const
{
    return dgOfTag(icaoFileTable(), tag);
}

TFileId TPassportReader::tag2fid(int32_t tag) const
{
    // 0x0100 is what a tag the table does not hold yields.
    return familyTag2fid(icaoFileTable(), tag, 0x0100);
}

std::unique_ptr<TCOMFileBase> TPassportReader::getComFile(TTagError& error)
{
    return readSecurityFile<TICAOCOMFile>(*this, kFidCom, "EF.COM", "COMFile - ", true, error);
}

std::unique_ptr<TSodFileBase> TPassportReader::getSodFile(TTagError& error)
{
    auto sod = readSecurityFile<TICAOSODFile>(*this, kFidSod, "EF.SOD", "SODFile - ", false, error);
    // Logs only when reading is logged and the file was read. The count is the number of data
    // groups that EF.SOD holds hashes for.
    if (sod && config().logReading())
        LOG("EF.SOD", "data groups hashed", std::to_string(sod->getSodDgList().size()));
    return sod;
}

std::unique_ptr<TCVCAFile> TPassportReader::getCVCAFile(TTagError& error)
{
    // EF.CVCA is never read on its own here: every call fails with tetNotImplemented and returns
    // null.
    error = newTagError(tetNotImplemented, "EF.CVCA is not read on its own", -1, -1);
    return nullptr;
}

TIntArr TPassportReader::allSuppDGs() const
{
    // Must match the cases of groupNameDesc and processDataGroup; a number added here alone gets
    // no parser.
    return {1, 2, 7, 11, 12, 14, 15};
}

TIntArr TPassportReader::filterSupportedDGs(const TIntArr& dgs) const
{
    // The configured ICAO mask decides which of the requested numbers stay.
    return filterByDGMask(dgs, config().readICAODGs());
}

TFileId TPassportReader::fidFromDG(int32_t dg) const
{
    return tag2fid(DG2TAG(dg));
}

uint8_t TPassportReader::DGFromfid(TFileId fid) const
{
    return familyDGFromfid(fid);
}

std::unique_ptr<TDataGroup> TPassportReader::processDataGroup(int32_t dg, TFileId, const TTLVByteArray& data)
{
    // The file identifier is unused; the tag of the number picks the parser. Only DG1 needs the
    // MRZ parser. Any other tag returns null, so no data group is made.
    switch (DG2TAG(dg)) {
        case 0x61:
            return TICAODG1File::Create(data, mrzParser());
        case 0x75:
            return TICAODG2File::Create(data);
        case 0x67:
            return TICAODG7File::Create(data);
        case 0x6B:
            return TICAODG11File::Create(data);
        case 0x6C:
            return TICAODG12File::Create(data);
        case 0x6E:
            return TICAODG14File::Create(data);
        case 0x6F:
            return TICAODG15File::Create(data);
        default:
            return nullptr;
    }
}

TISO7816APDU TPassportReader::appSelectAPDU() const
{
    return selectByNameAPDU(kIcaoAID);
}

TISO7816APDU TPassportReader::masterFileApdu() const
{
    return selectMasterFileAPDU();
}

std::unique_ptr<TCardFileDisector> TPassportReader::getDisector()
{
    // The static_cast is sound only because initDocResultData made a TICAODocumentResultData. The
    // disector gets the pointer but does not own the data.
    return std::make_unique<TICAOCardFileDisector>(
        static_cast<TICAODocumentResultData*>(documentResultData.get()));
}

std::unique_ptr<TAccessKeySource> TPassportReader::getAccessKeySource()
{
    // The BAC key source is built from the key MRZ the session holds.
    return std::make_unique<TBacKeySource>(keyMRZ());
}

std::unique_ptr<TDocumentResultData> TPassportReader::initDocResultData()
{
    return std::make_unique<TICAODocumentResultData>(mrzParser());
}

}  // namespace sorvane
