// The document reader's whole session (doRead) and the adapters through
// which the authentication checks reach the reader and its session result.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "chip_reading/Authentication/uNormalAuthenticator.h"
#include "chip_reading/image/ImageInfo.h"
#include "chip_reading/reader/uMrtdReader.h"
#include "chip_reading/tlv/chip_data_error.h"

namespace sorvane {

namespace {

constexpr TFileId kFidCardAccess = 0x011C;
constexpr TFileId kFidCardSecurity = 0x011D;
constexpr TFileId kFidCVCA = 0x011C;

// The reader's command channel as the checks see it: raw command bytes in,
// response data and status word out.
class ReaderChannel final : public TAuthReader {
public:
    explicit ReaderChannel(TMRTDReader& reader) : fReader(reader) {}

    std::vector<uint8_t> transmit(const std::vector<uint8_t>& command, TAuthReaderError& error) override
    {
        error = TAuthReaderError{};
        std::optional<TISO7816APDU> apdu;
        try {
            apdu = parseCommand(command);
        } catch (const EAPDUError& e) {
            error = TAuthReaderError{tetProcessError, e.what(), -1, -1};
            return {};
        }
        TTagError te;
        std::unique_ptr<TResponseAPDU> response = fReader.Send(*apdu, te);
        if (te.isError() || !response) {
            error = TAuthReaderError{static_cast<int32_t>(te.error), te.msg, te.p1, te.p2};
            return {};
        }
        std::vector<uint8_t> out(response->data.begin(), response->data.end());
        out.push_back(response->sw1);
        out.push_back(response->sw2);
        return out;
    }

    void log(const std::string& location, const std::string& status, const std::string& data) override
    {
        fReader.LOG(location, status, data);
    }

private:
    // CLA INS P1 P2 [Lc data] [Le]; a one-byte Le of 00 asks for 256 bytes.
    static TISO7816APDU parseCommand(const std::vector<uint8_t>& raw)
    {
        if (raw.size() < 4) throw EAPDUError("command shorter than its header");
        std::span<const uint8_t> data;
        std::size_t pos = 4;
        int32_t le = 0;
        if (raw.size() == 5) {
            le = raw[4] == 0 ? 256 : raw[4];
            pos = 5;
        } else if (raw.size() > 5) {
            const std::size_t lc = raw[4];
            if (raw.size() < 5 + lc) throw EAPDUError("command data shorter than Lc");
            data = std::span<const uint8_t>(raw).subspan(5, lc);
            pos = 5 + lc;
            if (raw.size() == pos + 1) {
                le = raw[pos] == 0 ? 256 : raw[pos];
                ++pos;
            }
            if (pos != raw.size()) throw EAPDUError("extended commands are not sent");
        }
        return TISO7816APDU(raw[0], raw[1], raw[2], raw[3], data, le);
    }

    TMRTDReader& fReader;
};

// The read session's result as the checks see it.
class SessionView final : public TAuthSessionResult {
public:
    explicit SessionView(TReadSessionResult& results) : fResults(results) {}
    TAuthenticationResultData& authenticationResults() override { return fResults.authenticationResults; }
    const std::map<int32_t, std::vector<uint8_t>>& rawDGS() const override { return fResults.rawDGS; }
    TComDGList comDGs() const override { return fResults.comDGs; }
    bool hasSuppDG(int32_t dg) const override { return fResults.hasSuppDG(dg); }
    void addError(const TAuthReaderError& error, bool breaking) override
    {
        fResults.addError(newTagError(static_cast<TTagErrorType>(error.type), error.msg, error.p1, error.p2),
                          breaking);
    }

private:
    TReadSessionResult& fResults;
};

// CR and LF removed, upper-cased, trimmed.
std::string normalisedMRZ(std::string s)
{
    std::erase(s, '\r');
    std::erase(s, '\n');
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void TMRTDReader::initSessionObjects()
{
    documentResultData = initDocResultData();
    disector = getDisector();
}

void TMRTDReader::setMrzParser(TMrzParser parser)
{
    fMrzParser = std::move(parser);
    readSessionResults->setMrzParser(fMrzParser);
    if (documentResultData) documentResultData->setMrzParser(fMrzParser);
}

std::string TMRTDReader::keyMRZ() const
{
    return readSessionResults->mrzResults ? readSessionResults->mrzResults->KMRZ() : std::string{};
}

bool TMRTDReader::plainSelectWorks(TFileId fid)
{
    TTagError error;
    selectFile(fid, error);
    return error.isOK();
}

int32_t TMRTDReader::readGroups(const TIntArr& groups, bool&, TProgressItem& parentProgress, double pleft)
{
    // A group named more than once (EF.COM's list may repeat a tag) is read
    // once: each read costs card time and the group's picture budget.
    TIntArr once;
    for (int32_t dg : groups)
        if (std::find(once.begin(), once.end(), dg) == once.end()) once.push_back(dg);
    const double step = once.empty() ? 0.0 : pleft / static_cast<double>(once.size());
    for (int32_t dg : once) {
        if (sessionTimeUp() || cardLost()) break;
        const TFileId fid = fidFromDG(dg);
        const std::string title = groupNameDesc(dg);
        TTagError error = noTagError();
        const TTLVByteArray bytes = selectFileAndRead(fid, error, title, false);
        if (error.isOK()) {
            readSessionResults->setRawDG(dg, bytes);
            std::unique_ptr<TDataGroup> file;
            try {
                file = processDataGroup(dg, fid, bytes);
            } catch (const EChipDataError& e) {
                // A group that does not parse is damaged, not the read: its
                // bytes stay for passive authentication (the hash is over
                // them) and the next group is read. Only DG1 holds the
                // document's data.
                readSessionResults->addError(newTagError(tetCantReadFileToTLVObject,
                                                         chipFileLabel(title, fid) + ": " + e.what(), -1, dg),
                                             dg == 1);
            }
            // A picture that does not decode is reported by the read; the
            // rest of the data group and the read go on.
            for (const TPictureFault& fault : TImageDecodeDeadline::takeFaults())
                readSessionResults->addError(
                    newTagError(tetUnknownImageFormat, "DG" + std::to_string(dg) + ": " + fault.text,
                                fault.index, dg),
                    false);
            if (file) disector->addDataGroup(dg, file);
        } else {
            // A group the list names must be there: a fault the file read
            // left to its caller (a selection or a header) is listed here.
            if (!error.listed) readSessionResults->addError(error, false);
            // Without DG1 the read has none of the document's data, as when
            // DG1 does not parse.
            if (dg == 1)
                readSessionResults->addError(
                    newTagError(
                        tetDataGroupReadInterrupted,
                        chipFileLabel(title, fid) + " not read: the read has no document data without it", -1,
                        dg),
                    true);
        }
        advanceProgress(parentProgress, step);
    }
    return 0;
}

TScanSessionResult* TMRTDReader::doRead(const std::string& mrz)
{
    // A second session on the same reader starts from fresh objects: the old
    // disector and result data point into the files of the first.
    if (scanSessionResult || !documentResultData || !disector) {
        resetClean();
        initSessionObjects();
    }
    TReadSessionResult& rs = *readSessionResults;
    rs.markStart();
    fSessionTimedOut = false;
    fCardLost.reset();
    fAccessAttempts.clear();
    fSessionDeadline.reset();
    if (const int32_t limitMs = fConfig.sessionTimeLimitMs(); limitMs > 0)
        fSessionDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // Pictures are decoded while their data groups are read, within the limit.
    const TImageDecodeDeadline imageDeadline(fSessionDeadline);
    documentResultData->fromOCR(mrz);

    resetProgress();
    TProgressItem top("NFC Session Start");
    advanceProgress(top, 0.15);
    rs.setMRZ(mrz, true);

    accessKeySource = getAccessKeySource();
    fSecureMessaging.reset();

    auto finish = [&]() -> TScanSessionResult* {
        scanSessionResult.reset();
        finishProgress(top, "done");
        rs.markEnd();
        scanSessionResult = std::make_unique<TScanSessionResult>(rs, *documentResultData, fConfig);
        if (fConfig.logReading()) {
            char took[48];
            std::snprintf(took, sizeof took, " took %4.5f sec", static_cast<double>(rs.durationInSeconds));
            LOG("doRead", "session", took);
        }
        return scanSessionResult.get();
    };

    TTagError error = noTagError();
    selectApplication(error);
    if (error.isError()) {
        // A card that cannot be reached is on the list with its cause.
        if (!error.listed)
            rs.addError(newTagError(tetCantSelectApplication, "Cannot select application on Chip", -1, -1),
                        true);
        advanceProgress(top, 0.85);
        return finish();
    }

    selectMasterFile(error);
    if (error.isOK()) {
        // Bytes that do not decode leave the file out; the session goes on.
        const TTLVByteArray accessBytes = selectFileAndRead(kFidCardAccess, error, "EF.CardAccess", true);
        if (error.isOK() && !accessBytes.empty()) {
            rs.setCardAccessBytes(accessBytes);
            try {
                cardAccess = std::make_unique<TCardAccessFile>(accessBytes);
            } catch (const EChipDataError& e) {
                rs.addError(
                    newTagError(tetCantReadFileToTLVObject, std::string("CardAccess - ") + e.what(), -1, -1),
                    false);
            }
        }
        const TTLVByteArray securityBytes =
            selectFileAndRead(kFidCardSecurity, error, "EF.CardSecurity", true);
        if (error.isOK() && !securityBytes.empty()) {
            rs.setCardSecurityBytes(securityBytes);
            cardSecurity = std::make_unique<TCardSecurityFile>(securityBytes);
        }
    } else if (!error.listed) {
        rs.addError(newTagError(tetNoMasterFileSelected, "The master file cannot be selected: " + error.msg,
                                error.p1, error.p2),
                    false);
    }
    error = noTagError();
    if (cardLost()) {
        advanceProgress(top, 0.85);
        return finish();
    }

    setProgressStep(top, "Setup Access", 0.1);
    bool accessError = true;
    setupCardAccess(*accessKeySource, rs.accessControlInfo,
                    fConfig.accessMode() == kAccessModeSecure ? amSECURE : amFAST, accessError);
    setProgressStep(top, "Read Security Information", 0.1);
    if (accessError) {
        std::string tried;
        for (const std::string& attempt : fAccessAttempts) tried += (tried.empty() ? "" : "; ") + attempt;
        rs.addError(newTagError(tetAccescControlFailed,
                                "Access control failed: " +
                                    (tried.empty() ? std::string("no access method opened the chip") : tried),
                                -1, -1),
                    true);
        return finish();
    }

    const TTLVByteArray cvcaBytes = selectFileAndRead(kFidCVCA, error, "EF.CVCA", true);
    if (error.isOK() && !cvcaBytes.empty()) {
        rs.setCVCABytes(cvcaBytes);
        try {
            cvcaFile = TCVCAFile::Create(cvcaBytes);
        } catch (const EChipDataError&) {
            // A chip without terminal authentication answers anything here.
        }
    }

    error = noTagError();
    comFile = getComFile(error);
    if (!comFile) {
        // What went wrong is on record once (the read lists the faults of a
        // file's body itself), beside the breaking error of what it costs.
        if (error.isError() && !error.listed) rs.addError(error, false);
        rs.addError(
            newTagError(tetCOMFileNotRead, "EF.COM not read: the session cannot go on without it", -1, -1),
            true);
        advanceProgress(top, 0.65);
        return finish();
    }

    setProgressStep(top, "Read And process files", 0.5);
    disector->addCom(comFile.get());
    rs.comDGs = comFile->getComDgList();
    rs.setCOMBytes(comFile->rawBytes());
    TTagError sodError = noTagError();
    sodFile = getSodFile(sodError);
    if (sodFile) {
        disector->addSod(sodFile.get());
        rs.sodDGs = sodFile->getSodDgList();
        rs.setSODBytes(sodFile->rawBytes());
    } else if (sodError.error == tetCantReadFileToTLVObject) {
        rs.addError(sodError, false);
    }
    advanceProgress(top, 0.05);
    rs.suppDGs = allSuppDGs();
    const TIntArr groups = filterSupportedDGs(sodFile ? rs.sodDGs : rs.comDGs);
    bool groupError = false;
    readGroups(groups, groupError, top, 0.45);

    // Out of time or without the card: the files read so far are kept,
    // nothing more is asked of the chip.
    if (sodFile && sodError.isOK() && !fSessionTimedOut && !cardLost()) {
        setProgressStep(top, "Process Authentication", 0.15);
        bool stageError = false;
        processGenericPostReading(stageError);
        if (!stageError) {
            processGenericAuthentication(stageError);
            disector->disect();
            processGenericAfterDisect(stageError);
        }
    } else {
        advanceProgress(top, 0.15);
    }
    return finish();
}

void TMRTDReader::processGenericPostReading(bool& error)
{
    processExtraPostReading(error);
}

void TMRTDReader::processGenericAuthentication(bool& error)
{
    ReaderChannel channel(*this);
    SessionView view(*readSessionResults);
    TAuthSettings settings;
    settings.performAA = fConfig.getBool(csPerformAA);
    settings.performPA = fConfig.getBool(csPerformPA);
    settings.performDSIntegrity = fConfig.getBool(csPerformDSIntegrity);
    settings.performDSCSCA = fConfig.getBool(csPerformDSCSCA);
    settings.performSODCOMCompare = fConfig.getBool(csPerformSODCOMCompare);
    settings.logReading = fConfig.logReading();
    {
        TNormalAuthenticator auth(sodFile.get(), channel, docType(), view, settings,
                                  fTrustStoreSet ? fTrustStore : TTrustStoreSettings::standard());
        TAuthError authError;
        auth.processAuth(AADG(), authError);
    }
    processExtraAuthentication(error);
}

void TMRTDReader::processGenericAfterDisect(bool& error)
{
    TAuthenticationResultData& auth = readSessionResults->authenticationResults;
    if (!fConfig.getBool(csCheckMRZMaAtch)) {
        auth.mrzCompare.change(asNOT_EXECUTED, TAuthenticationReason::DISABLED_BY_USER);
    } else {
        const std::string ocr = normalisedMRZ(readSessionResults->ocrMRZ);
        const std::string chip = normalisedMRZ(documentResultData->chipMRZ);
        if (ocr.empty() || chip.empty())
            auth.mrzCompare.change(asNOT_EXECUTED, TAuthenticationReason::UNAVAILABLE);
        else
            auth.mrzCompare.change(ocr == chip ? asPASSED : asFAILED);
    }
    if (!fConfig.getBool(csCheckAge)) {
        auth.ageCheck.change(asNOT_EXECUTED, TAuthenticationReason::DISABLED_BY_USER);
    } else {
        // No birth date counts as age 0, which fails the check.
        const int32_t age = documentResultData->holderAge().value_or(0);
        if (age < fConfig.getInt(csAgeLowThres))
            auth.ageCheck.change(asFAILED);
        else if (age < fConfig.getInt(csAgeHighThres))
            auth.ageCheck.change(asWARNING);
        else
            auth.ageCheck.change(asPASSED);
    }
    processExtraAfterDisect(error);
}

}  // namespace sorvane
