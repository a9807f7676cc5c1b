/*
 * Implements the chip-reading core that every document family shares. Send moves each command
 * through optional secure messaging to the card and back, and checks the status word both outside
 * and inside the protection. selectFileAndRead selects a file, reads its TLV header to learn its
 * size and fetches the rest in READ BINARY chunks, using the odd INS past kMaxEvenReadOffset.
 * Faults go on readSessionResults, and an error's listed flag marks one already there so that
 * outer layers neither list it again nor add another prefix. A lost card, kept in fCardLost, stops
 * all later commands, and a passed session deadline stops reads.
 */
#include "chip_reading/reader/uMrtdReader.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "chip_reading/access/MrtdConsts.h"
#include "chip_reading/access/sm_cipher.h"
#include "chip_reading/session/uProgressHandler.h"
#include "chip_reading/tlv/chip_data_error.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

TMRTDReader::TMRTDReader(TCardTransport& refConnector, TScanSessionConfig& refConfig)
    : fConnector(refConnector),
      fConfig(refConfig),
      readSessionResults(std::make_unique<TReadSessionResult>()),
      fRandom(systemRandomSource())
{
    // The log callback is installed only if logReading is set at construction; changing the
    // setting later does not add it.
    if (fConfig.logReading())
        readSessionResults->LogCallBack = [this](const std::string& l, const std::string& s,
                                                 const std::string& d) { LOG(l, s, d); };
}

TMRTDReader::~TMRTDReader()
{
    // Drops every session object, the secure messager included, and clears the result list.
    resetClean();
}

TSMProvider* TMRTDReader::setupCardAccess(const TAccessKeySource&, TAccessControlInfo&, TCardAccessMode,
                                          bool& Error)
{
    // Default for a family without card access: no secure messager and Error set.
    Error = true;
    return nullptr;
}

std::string TMRTDReader::groupNameDesc(int32_t) const
{
    return "Unknown";
}

TIntArr TMRTDReader::allSuppDGs() const
{
    // The base defaults give no groups, so a family that does not override them reads no data
    // groups.
    return {};
}

TIntArr TMRTDReader::filterSupportedDGs(const TIntArr&) const
{
    return {};
}

std::unique_ptr<TDataGroup> TMRTDReader::processDataGroup(int32_t, TFileId, const TTLVByteArray&)
{
    return nullptr;
}

void TMRTDReader::processExtraPostReading(bool& error)
{
    // Hooks a family may override; the base version of each reports no error.
    error = false;
}

void TMRTDReader::processExtraAuthentication(bool& error)
{
    error = false;
}

void TMRTDReader::processExtraAfterDisect(bool& error)
{
    error = false;
}

void TMRTDReader::resetClean()
{
    // Resets in one place everything a session built, which the destructor relies on.
    readSessionResults->clear();
    scanSessionResult.reset();
    documentResultData.reset();
    disector.reset();
    accessKeySource.reset();
    fSecureMessaging.reset();
    sodFile.reset();
    comFile.reset();
    cardSecurity.reset();
    cardAccess.reset();
    cvcaFile.reset();
}

void TMRTDReader::setNewSecMessager(std::unique_ptr<TSMProvider> aSecMSG)
{
    // The reader owns the secure messager; replacing it drops the previous one, and Send uses the
    // new one from the next command on.
    fSecureMessaging = std::move(aSecMSG);
}

void TMRTDReader::reportError(const TTagError& error)
{
    readSessionResults->addError(error, false);
}

void TMRTDReader::LOG(const std::string& Location, const std::string& Status, const std::string& Data)
{
    // Both the handler and the config switch are needed; APDU traffic has its own switch in
    // logApdu.
    if (OnLogMessage && fConfig.logReading()) OnLogMessage(Location, Status, Data);
}

void TMRTDReader::logApdu(const std::string& label, const std::string& text)
{
    if (OnLogMessage && fConfig.logAPDUs()) OnLogMessage(label, "", text);
}

namespace {

// A response for the log: its status word and size, never its content (a
// plain or decrypted answer is the holder's data).
std::string responseSummary(const TResponseAPDU& r)
{
    // Example: status 90 00 with 12 data bytes logs the status description, then "(12 bytes)",
    // then 9000.
    return describeStatusWord(r.sw1, r.sw2) + " - (" + std::to_string(r.data.size()) + " bytes) " +
           byteHexDigits(r.sw1) + byteHexDigits(r.sw2);
}

}  // namespace

std::unique_ptr<TResponseAPDU> TMRTDReader::Send(const TISO7816APDU& apdu, TTagError& error)
{
    // error is reset first, so a caller can test it after any return.
    error = noTagError();
    // Nothing more goes to a card that is gone: the session's list says why.
    if (fCardLost) {
        error = *fCardLost;
        return nullptr;
    }
    logApdu(" -> BASE APDU : ", apdu.toString());
    TAPDUBytes wire;
    try {
        // With secure messaging the wrapped command is what goes on the wire; a wrap error returns
        // before anything reaches the card.
        if (fSecureMessaging) {
            std::unique_ptr<TISO7816APDU> protectedApdu = fSecureMessaging->wrap(apdu, error);
            if (error.isError()) return nullptr;
            logApdu(" --> PROTECTED APDU : ", protectedApdu->toString());
            wire = protectedApdu->AsData();
        } else {
            wire = apdu.AsData();
        }
    } catch (const EAPDUError& e) {
        error = newTagError(tetUnableToProtectAPDU, std::string("the command cannot be sent: ") + e.what(),
                            -1, -1);
        return nullptr;
    } catch (const ECipherError& e) {
        error = newTagError(tetUnableToProtectAPDU,
                            std::string("the command cannot be protected: ") + e.what(), -1, -1);
        return nullptr;
    }

    TWaitLimit until;
    // The card gets until the session deadline plus a grace period to answer, so an exchange begun
    // just before the limit can finish; with no deadline the wait limit keeps its default.
    if (fSessionDeadline) until = *fSessionDeadline + std::chrono::milliseconds(kAnswerGraceMs);
    const TCardAnswer answer = fConnector.SendPduToCard(wire, until);
    // An undelivered answer goes through cardFault, which may mark the card as lost for the rest
    // of the session.
    if (!answer.delivered()) {
        error = cardFault(answer);
        return nullptr;
    }
    auto response = std::make_unique<TResponseAPDU>(answer.bytes);
    // A protected answer is logged in full because it is only ciphertext and MAC; a plain one is
    // logged only as its summary.
    if (fSecureMessaging)
        logApdu(" <- REPSONSE APDU : ", response->toString());  // ciphertext and MAC only
    else
        logApdu(" <- REPSONSE APDU : ", responseSummary(*response));
    // Fewer than two bytes carry no status word; as with a refused command, the secure messager is
    // told through adjustSMError.
    if (answer.bytes.size() < 2) {
        error = newTagError(
            tetInvalidResponse,
            "the answer holds no status word (" + std::to_string(answer.bytes.size()) + " bytes)", -1, -1);
        if (fSecureMessaging) fSecureMessaging->adjustSMError();
        return nullptr;
    }

    // The outer status word is checked before unwrapping, and SW1 and SW2 go into the error's p1
    // and p2.
    if (!response->isOK()) {
        error = newTagError(tetResponseError, describeStatusWord(response->sw1, response->sw2), response->sw1,
                            response->sw2);
        if (fSecureMessaging) fSecureMessaging->adjustSMError();
        return nullptr;
    }
    // Without secure messaging the outer answer is the whole answer.
    if (!fSecureMessaging) return response;

    static const std::string kNotUnprotected = "the protected answer cannot be read: ";
    try {
        // unwrap can fail by throwing, by setting error or by returning none; each of these ends
        // the call with no response.
        response = fSecureMessaging->unwrap(std::move(response), error);
    } catch (const EChipDataError& e) {
        error = newTagError(tetUnableToUnprotectAPDU, kNotUnprotected + e.what(), -1, -1);
        return nullptr;
    } catch (const ECipherError& e) {
        error = newTagError(tetUnableToUnprotectAPDU, kNotUnprotected + e.what(), -1, -1);
        return nullptr;
    }
    // A response that did not check out is never handed on: it is still
    // protected, or not what the chip sent.
    if (error.isError() || !response) {
        if (error.isOK())
            error = newTagError(tetUnableToUnprotectAPDU, kNotUnprotected + "no answer", -1, -1);
        return nullptr;
    }
    logApdu(" <-- DECODED REPSONSE APDU : ", responseSummary(*response));
    // The status word that counts is the protected one.
    if (!response->isOK()) {
        error = newTagError(tetResponseError, describeStatusWord(response->sw1, response->sw2), response->sw1,
                            response->sw2);
        return nullptr;
    }
    return response;
}

TTagError TMRTDReader::cardFault(const TCardAnswer& answer)
{
    // A failed exchange is a process error for this command only; any other fault value is taken
    // as the card being gone.
    if (answer.fault == TCardFault::failed) return newTagError(tetProcessError, answer.cause, -1, -1);
    // The first loss is listed once, prefixed by the file being read, and kept; every later call
    // returns that same error, already marked listed.
    if (!fCardLost) {
        TTagError lost =
            newTagError(tetNoConnectedTag,
                        (fReadingFile.empty() ? std::string{} : fReadingFile + ": ") + answer.cause, -1, -1);
        readSessionResults->addError(lost, true);
        lost.listed = true;
        fCardLost = lost;
    }
    return *fCardLost;
}

void TMRTDReader::noteAccessAttempt(const std::string& method, const TTagError& error)
{
    // Example: a failed BAP with no message adds "BAP: " followed by the error type's name.
    fAccessAttempts.push_back(method + ": " +
                              (error.msg.empty() ? tagErrorTypeName(error.error) : error.msg));
}

void TMRTDReader::selectApplication(TTagError& error)
{
    // The answer is dropped; only error tells the outcome.
    Send(appSelectAPDU(), error);
}

void TMRTDReader::selectMasterFile(TTagError& error)
{
    Send(masterFileApdu(), error);
}

void TMRTDReader::selectFile(TFileId longFid, TTagError& error)
{
    // SELECT by file identifier with P1 02 and P2 0C, high byte first; a failure is retyped as
    // tetCantSelectFileOnChip and keeps its message.
    const uint8_t fid[2] = {highByte(longFid), lowByte(longFid)};
    Send(TISO7816APDU(0x00, 0xA4, 0x02, 0x0C, fid), error);
    updateTagResIfErr(error, tetCantSelectFileOnChip);
}

TFileHeader decodeFileHeader(std::span<const uint8_t> bytes)
{
    TFileHeader header;
    // Input that is too short, or an unsupported length form, leaves the header with no content
    // length, which callers treat as unreadable.
    if (bytes.size() < 2) return header;
    const uint8_t form = bytes[1];
    // Example: 61 1A is the short form, size 2 and length 26; 77 82 01 2C is the two-byte long
    // form, size 4 and length 300.
    if (form < 0x80) {
        header.size = 2;
        header.contentLength = form;
        return header;
    }
    // 80 (indefinite) and forms above 84 are refused, so at most four length bytes are decoded.
    if (form == 0x80 || form > 0x84) return header;
    const int32_t lengthBytes = form & 0x7F;
    header.size = 2 + lengthBytes;
    // The size is set even when the bytes stop short, so the caller knows how many more to fetch.
    if (bytes.size() < static_cast<std::size_t>(header.size)) return header;
    int64_t length = 0;
    for (int32_t i = 0; i < lengthBytes; ++i) length = length << 8 | bytes[2 + static_cast<std::size_t>(i)];
    header.contentLength = length;
    return header;
}

int32_t readChunksNeeded(int64_t from, int64_t total)
{
    int32_t chunks = 0;
    // Counts commands as readFileBody sends them when every answer is full: kReadChunkSize while
    // the offset is within kMaxEvenReadOffset, kOddReadChunkSize past it.
    for (int64_t offset = from; offset < total; ++chunks)
        offset += offset <= kMaxEvenReadOffset ? kReadChunkSize : kOddReadChunkSize;
    return chunks;
}

TISO7816APDU TMRTDReader::readBinaryCommand(int32_t offset, int32_t le)
{
    if (offset <= kMaxEvenReadOffset)
        return TISO7816APDU(0x00, 0xB0, static_cast<uint8_t>(offset >> 8),
                            static_cast<uint8_t>(offset & 0xFF), {}, le);
    // Odd INS: the offset in a 54 object (big-endian, at least two bytes);
    // the answer's 53 object wraps the data, so Le grows by its header.
    std::vector<uint8_t> off;
    // Example: offset 0x012345 gives 54 03 01 23 45 and offset 0x8000 gives 54 02 80 00.
    for (uint32_t v = static_cast<uint32_t>(offset); v > 0; v >>= 8) off.insert(off.begin(), v & 0xFF);
    while (off.size() < 2) off.insert(off.begin(), 0);
    std::vector<uint8_t> data{0x54, static_cast<uint8_t>(off.size())};
    data.insert(data.end(), off.begin(), off.end());
    // The answer's 53 header is two bytes when the length fits in 7 bits and three (53 81 nn)
    // otherwise; the total is capped at kMaxShortExpectedLength.
    const int32_t header = le < 0x80 ? 2 : 3;
    return TISO7816APDU(0x00, 0xB1, 0x00, 0x00, data, std::min(le + header, kMaxShortExpectedLength));
}

TTLVByteArray TMRTDReader::chunkContent(const TResponseAPDU& response, bool oddIns, std::string& fault)
{
    const TTLVByteArray& d = response.data;
    // An even INS answer is the file bytes themselves; only an empty one is a fault.
    if (!oddIns) {
        if (d.empty()) fault = "the answer holds no bytes";
        return d;
    }
    if (d.empty() || d[0] != 0x53) {
        fault = "the answer holds no data object 53";
        return {};
    }
    // Example: 53 82 00 F0 followed by 96 bytes states 240, but only 96 are present, so 96 are
    // taken.
    const TFileHeader header = decodeFileHeader(d);
    if (!header.contentLength) {
        fault = "the answer's data object 53 has no length that can be read";
        return {};
    }
    // Some chips state the length of the whole rest of the file and cut the
    // answer at Ne: the bytes present are taken. The caller takes no more
    // than it asked for, so never past the file; EF.SOD's hash proves them.
    const auto present = d.size() - static_cast<std::size_t>(header.size);
    const auto n =
        static_cast<std::size_t>(std::min<int64_t>(*header.contentLength, static_cast<int64_t>(present)));
    if (n == 0) {
        fault = "the answer's data object 53 holds no bytes";
        return {};
    }
    const auto from = d.begin() + header.size;
    return TTLVByteArray(from, from + static_cast<std::ptrdiff_t>(n));
}

std::string chipFileLabel(const std::string& title, TFileId fid)
{
    const std::string id = "file " + byteHexDigits(highByte(fid)) + byteHexDigits(lowByte(fid));
    // Example: title DG1 and file 0101 give "DG1 (file 0101)"; an empty title gives just "file
    // 0101".
    return title.empty() ? id : title + " (" + id + ")";
}

std::optional<int64_t> TMRTDReader::readFileHeader(TTLVByteArray& head, TTagError& error)
{
    // 00 B0 00 00 04: the tag and the first length bytes.
    static constexpr uint8_t kFirstRead[] = {0x00, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x04};
    // Four bytes cover the tag and, for forms up to 82, the whole length; a shorter answer leaves
    // head empty, so no length is found.
    std::unique_ptr<TResponseAPDU> first = Send(TISO7816APDU(kFirstRead, false), error);
    if (error.isError()) return std::nullopt;
    if (first->data.size() >= 4) head.assign(first->data.begin(), first->data.begin() + 4);
    TFileHeader header = decodeFileHeader(head);
    // The 83 and 84 forms end after the fourth byte: their last length bytes
    // are read on their own.
    if (header.size > 4) {
        const auto missing = static_cast<std::size_t>(header.size - 4);
        // Example: a head of 77 83 has size 5, so one more byte is read at offset 4.
        std::unique_ptr<TResponseAPDU> rest = Send(readBinaryCommand(4, header.size - 4), error);
        if (error.isError()) return std::nullopt;
        if (rest->data.size() < missing) return std::nullopt;
        head.insert(head.end(), rest->data.begin(),
                    rest->data.begin() + static_cast<std::ptrdiff_t>(missing));
        header = decodeFileHeader(head);
    }
    if (!header.contentLength) return std::nullopt;
    // The file's full length, header included: 77 82 01 2C gives 4 + 300 = 304.
    return header.size + *header.contentLength;
}

namespace {

// What a failed exchange says: the chip's status word or the fault's type.
std::string exchangeFault(const TTagError& error)
{
    return error.msg.empty() ? tagErrorTypeName(error.error) : error.msg;
}

}  // namespace

void TMRTDReader::listFileFault(TTagError& error, const std::string& label, TTagErrorType type,
                                const std::string& cause, int32_t p1, int32_t p2)
{
    // listed marks the error as already on the session's list, so the read path neither lists it
    // again nor prefixes it again.
    error = newTagError(type, label + ": " + cause, p1, p2);
    readSessionResults->addError(error, false);
    error.listed = true;
}

bool TMRTDReader::fileReadMayStart(const std::string& label, TTagError& error)
{
    // sessionTimeUp has put the limit on the list itself; a card that is
    // gone is refused by Send.
    if (sessionTimeUp()) {
        // The interruption is returned unlisted because the list already holds the time limit.
        error = newTagError(tetDataGroupReadInterrupted, label + ": the session's time limit was reached", -1,
                            -1);
        return false;
    }
    return true;
}

TTLVByteArray TMRTDReader::selectFileAndRead(TFileId longFid, TTagError& error, const std::string& sName,
                                             bool noprogress)
{
    std::optional<TProgressItem> item;
    if (!noprogress) {
        // Progress is tracked only when the caller asks for it, and the item is finished on every
        // path.
        item.emplace(sName);
        advanceProgress(*item, 0);
    }
    const std::string label = chipFileLabel(sName, longFid);
    // cardFault's message takes this label while the file is read; the previous label is put back
    // afterwards.
    const std::string outer = std::exchange(fReadingFile, label);
    TTLVByteArray result;
    if (fileReadMayStart(label, error)) {
        selectFile(longFid, error);
        if (error.isOK()) {
            result = readSelectedFile(label, error, item ? &*item : nullptr);
            // Any read fault ends as tetDataGroupReadInterrupted with its message kept, and a
            // partly read file is dropped.
            updateTagResIfErr(error, tetDataGroupReadInterrupted);
            if (error.isError()) result.clear();
        } else {
            // A select fault that is not yet listed gets the file label in its message, and the
            // progress item is moved to its end.
            if (!error.listed) error.msg = label + ": " + exchangeFault(error);
            if (item) advanceProgress(*item, 1);
        }
    }
    fReadingFile = outer;
    if (item) finishProgress(*item);
    return result;
}

TTLVByteArray TMRTDReader::readSelectedFile(const std::string& label, TTagError& error, TProgressItem* item)
{
    TTLVByteArray head;
    const std::optional<int64_t> size = readFileHeader(head, error);
    if (error.isError()) {
        if (!error.listed) error.msg = label + ": the first READ BINARY: " + exchangeFault(error);
        return {};
    }
    // Too short an answer, or a length that cannot be read: there is no
    // file size to read up to.
    const int64_t total = size.value_or(0);
    if (!size || total < 4) {
        error =
            newTagError(tetDataGroupReadInterrupted, label + ": its first bytes hold no file length", -1, -1);
        return {};
    }
    // The error's p1 holds the stated size, capped to fit an int32, and p2 holds the limit.
    if (total > kMaxChipFileSize) {
        listFileFault(error, label, tetDataGroupReadInterrupted,
                      std::to_string(total) + " bytes, over the " + std::to_string(kMaxChipFileSize) +
                          " bytes a chip file may have",
                      static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)),
                      static_cast<int32_t>(kMaxChipFileSize));
        return {};
    }
    // The header bytes already read start the file, which is sized to its full length so the body
    // can be copied in place.
    TTLVByteArray file = head;
    file.resize(static_cast<std::size_t>(total));
    readFileBody(label, file, static_cast<int32_t>(head.size()), item, error);
    // After a body error the partly filled file is still returned; selectFileAndRead clears it.
    return file;
}

void TMRTDReader::readFileBody(const std::string& label, TTLVByteArray& file, int32_t offset,
                               TProgressItem* item, TTagError& error)
{
    const auto total = static_cast<int32_t>(file.size());
    int32_t left = total - offset;
    // Short answers before the end are not normal: a chip that keeps giving
    // them would hold the session for ever.
    const int32_t needed = readChunksNeeded(offset, total);
    // Example: 3 chunks needed allow 8 commands, leaving room for short answers before the read is
    // given up.
    const int32_t allowed = 2 * needed + 2;
    int32_t sent = 0;
    bool oddAnswered = false;
    while (left > 0) {
        if (sent == allowed) {
            listFileFault(error, label, tetDataGroupReadInterrupted,
                          "READ BINARY commands beyond the file size", sent, needed);
            return;
        }
        if (!fileReadMayStart(label, error)) return;
        ++sent;
        const bool oddIns = offset > kMaxEvenReadOffset;
        // Each command asks for no more than the rest of the file, so no chunk reads past its end.
        const int32_t le = std::min(left, oddIns ? kOddReadChunkSize : kReadChunkSize);
        const TTLVByteArray content = readChunk(label, offset, le, oddIns, oddAnswered, error);
        if (error.isOK()) {
            // Records that the chip has answered an odd READ BINARY at least once; readChunk uses
            // this to tell a chip without it from a later refusal.
            oddAnswered = oddAnswered || oddIns;
            // At most le bytes are taken, even if the answer holds more.
            const int32_t k = std::min(le, static_cast<int32_t>(content.size()));
            std::copy_n(content.begin(), k, file.begin() + offset);
            left -= k;
            offset += k;
            if (item)
                advanceProgress(*item, static_cast<double>(offset) / static_cast<double>(total) - item->done);
        }
        if (item) advanceProgress(*item, 1 - item->done);
        if (error.isError()) return;
    }
}

TTLVByteArray TMRTDReader::readChunk(const std::string& label, int32_t offset, int32_t le, bool oddIns,
                                     bool oddAnswered, TTagError& error)
{
    std::unique_ptr<TResponseAPDU> chunk = Send(readBinaryCommand(offset, le), error);
    const std::string at = "READ BINARY at offset " + std::to_string(offset) + ": ";
    if (error.isOK()) {
        // No bytes for a chunk that should have some: the read cannot go on
        // (and must not ask again for ever).
        std::string fault;
        TTLVByteArray content = chunkContent(*chunk, oddIns, fault);
        // An empty chunk is listed as a fault, and that error stops readFileBody.
        if (content.empty()) listFileFault(error, label, tetDataGroupReadInterrupted, at + fault, -1, -1);
        return content;
    }
    // A card that is gone is on the list already, with this file's name.
    if (error.listed) return {};
    // A status-word refusal of the first odd command is reported as the chip lacking the odd INS,
    // not as an ordinary read failure.
    if (oddIns && !oddAnswered && error.error == tetResponseError) {
        // A chip without the odd READ BINARY cannot give this file's bytes
        // past 32 KB at all.
        listFileFault(error, label, tetResponseError,
                      "the chip refuses READ BINARY past offset " + std::to_string(kMaxEvenReadOffset) +
                          " (odd INS B1)",
                      error.p1, error.p2);
    } else {
        listFileFault(error, label, error.error, at + exchangeFault(error), error.p1, error.p2);
    }
    return {};
}

TTLVByteArray TMRTDReader::doInternalAuthenticate(std::span<const uint8_t> data, TTagError& error)
{
    std::unique_ptr<TResponseAPDU> response;
    try {
        // The command is built inside this try, outside Send's own handling, so a build fault is
        // caught here; any failure returns empty bytes.
        response = Send(TISO7816APDU(0x00, 0x88, 0x00, 0x00, data, 256), error);
    } catch (const EAPDUError& e) {
        error =
            newTagError(tetUnableToProtectAPDU, std::string("INTERNAL AUTHENTICATE: ") + e.what(), -1, -1);
    }
    return response ? response->data : TTLVByteArray{};
}

bool TMRTDReader::sessionTimeUp()
{
    // Once the deadline has passed the result stays true, and the limit is listed only once, on
    // the first call that sees it.
    if (fSessionTimedOut) return true;
    if (!fSessionDeadline || std::chrono::steady_clock::now() < *fSessionDeadline) return false;
    fSessionTimedOut = true;
    readSessionResults->addError(
        newTagError(tetDataGroupReadInterrupted, "Session time limit reached", -1, -1), true);
    return true;
}

void TMRTDReader::updateTagResIfErr(TTagError& TE, TTagErrorType newType)
{
    // Only the type changes; the message and status bytes stay.
    if (TE.isError()) TE.error = newType;
}

}  // namespace sorvane
