// The abstract document reader: one object runs one chip session on a
// connected card, and every command reaches the card through its Send, with
// secure messaging once access control has installed a provider. The
// passport and licence readers derive from it and fill in the slots below.
// To the access protocols it is only their channel (TAccessChannel).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/Authentication/trust_store_settings.h"
#include "chip_reading/access/access_channel.h"
#include "chip_reading/access/random_source.h"
#include "chip_reading/access/uAPDUs.h"
#include "chip_reading/access/uAccessKeySource.h"
#include "chip_reading/access/uSMProvider.h"
#include "chip_reading/core/uTagError.h"
#include "chip_reading/icao/mrz_parser.h"
#include "chip_reading/icao/uCVCAFile.h"
#include "chip_reading/lds/Datagroup.h"
#include "chip_reading/lds/uComFileBase.h"
#include "chip_reading/lds/uSodFileBase.h"
#include "chip_reading/reader/card_transport.h"
#include "chip_reading/result/uCardFileDisector.h"
#include "chip_reading/result/uDocumentResultData.h"
#include "chip_reading/result/uReadSessionResult.h"
#include "chip_reading/result/uScanSessionResult.h"
#include "chip_reading/secinfo/uCardAccessFile.h"
#include "chip_reading/secinfo/uCardSecurityFile.h"
#include "chip_reading/session/uProgressHandler.h"
#include "chip_reading/session/uScanSessionConfig.h"

namespace sorvane {

enum TCardAccessMode : int32_t {
    amFAST = 0,
    amSECURE = 1,
};

using TIntArr = std::vector<int32_t>;
using TMRTDReaderLog =
    std::function<void(const std::string& location, const std::string& status, const std::string& data)>;

// File identifiers as they go to the card, most significant byte first.
using TFileId = uint16_t;

// The largest chunk one READ BINARY asks for: its protected answer still
// fits a short response.
inline constexpr int32_t kReadChunkSize = 223;
// The same for the odd READ BINARY: its answer wraps the bytes in a 53
// object (three more bytes), and the protected answer must still fit 256
// bytes under AES (DO85, padding to 16, DO99, DO8E).
inline constexpr int32_t kOddReadChunkSize = 220;
// Offsets from here on cannot go in P1-P2 (bit 8 of P1 means a short file
// identifier): READ BINARY with odd INS and an offset object is used.
inline constexpr int32_t kMaxEvenReadOffset = 0x7FFF;
// The largest chip file a read takes (tag and length included). A face of
// several hundred KB fits; anything larger is refused before it is read,
// so a chip cannot make the read hold or fetch an absurd amount.
inline constexpr int64_t kMaxChipFileSize = 1024 * 1024;
// How long past the session's time limit a chip may take to answer a
// command before it counts as mute and the command is given up. The limit
// is checked between files and chunks, so a command may still go out just
// after it (access, active authentication); a chip that answers it is not
// mute.
inline constexpr int32_t kAnswerGraceMs = 2000;

// A chip file's header: a one-byte tag and a BER length in any of the forms
// a file uses (short, 81, 82, 83, 84).
struct TFileHeader {
    // Bytes the header takes (2 to 6); 0 when its length form is none of
    // those (80, 85 and above).
    int32_t size = 0;
    // The value's length; known only when `bytes` held the whole header.
    std::optional<int64_t> contentLength;
};
TFileHeader decodeFileHeader(std::span<const uint8_t> bytes);
// The READ BINARY chunks that read a file of `total` bytes from offset
// `from` when every answer is full: B0 ones while the offset is at most
// 32767, the smaller B1 ones after.
int32_t readChunksNeeded(int64_t from, int64_t total);
// How an error names a chip file: "DG2 (Face) (file 0102)", or "file 0102"
// without a title.
std::string chipFileLabel(const std::string& title, TFileId fid);

class TMRTDReader : public TAccessChannel {
public:
    TMRTDReader(TCardTransport& refConnector, TScanSessionConfig& refConfig);
    ~TMRTDReader() override;
    TMRTDReader(const TMRTDReader&) = delete;
    TMRTDReader& operator=(const TMRTDReader&) = delete;

    // Slots the document families fill in, in the order of the family
    // readers' tables; the bodies here are the base behaviour.
    virtual TSMProvider* setupCardAccess(const TAccessKeySource& keySource, TAccessControlInfo& accessInfo,
                                         TCardAccessMode accessMode, bool& Error);
    virtual std::string groupNameDesc(int32_t dg) const;
    virtual int32_t DG2TAG(int32_t dg) const = 0;
    virtual int32_t TAG2DG(int32_t tag) const = 0;
    virtual int32_t AADG() const = 0;
    virtual std::unique_ptr<TCOMFileBase> getComFile(TTagError& error) = 0;
    virtual std::unique_ptr<TSodFileBase> getSodFile(TTagError& error) = 0;
    virtual std::unique_ptr<TCVCAFile> getCVCAFile(TTagError& error) = 0;
    virtual TIntArr allSuppDGs() const;
    virtual TIntArr filterSupportedDGs(const TIntArr& dgs) const;
    virtual TFileId fidFromDG(int32_t dg) const = 0;
    virtual uint8_t DGFromfid(TFileId fid) const = 0;
    virtual std::unique_ptr<TDataGroup> processDataGroup(int32_t dg, TFileId fid, const TTLVByteArray& data);
    virtual TISO7816APDU appSelectAPDU() const = 0;
    virtual TISO7816APDU masterFileApdu() const = 0;
    virtual std::unique_ptr<TCardFileDisector> getDisector() = 0;
    virtual std::unique_ptr<TAccessKeySource> getAccessKeySource() = 0;
    virtual std::unique_ptr<TDocumentResultData> initDocResultData() = 0;
    virtual void processExtraPostReading(bool& error);
    virtual void processExtraAuthentication(bool& error);
    virtual void processExtraAfterDisect(bool& error);

    // One whole chip session for the MRZ text the host scanned: application,
    // security files, access control, EF.COM, EF.SOD, the data groups,
    // authentication and the dissection into the result data. Always ends in
    // a scan-session result, which the reader owns (until the next doRead or
    // resetClean).
    TScanSessionResult* doRead(const std::string& mrz);
    // Reads the data groups in order, each once however often the list
    // names it; a failed one is recorded and the next read. A group whose
    // bytes do not parse is recorded as damaged (its name and the parser's
    // reason; breaking for DG1, which holds the document's data) and keeps
    // its bytes for passive authentication. Each takes its share of pleft on
    // parentProgress. error is left as it is; always 0.
    int32_t readGroups(const TIntArr& groups, bool& error, TProgressItem& parentProgress, double pleft);
    void processGenericPostReading(bool& error);
    void processGenericAuthentication(bool& error);
    void processGenericAfterDisect(bool& error);

    // How MRZ texts (the host's and DG1's) are parsed; without one the
    // session has no key MRZ and access control fails.
    void setMrzParser(TMrzParser parser);
    const TMrzParser& mrzParser() const { return fMrzParser; }
    // Where the CSCA trust store comes from (the standard places unless set).
    void setTrustStore(TTrustStoreSettings settings)
    {
        fTrustStore = std::move(settings);
        fTrustStoreSet = true;
    }
    // The files and results of the last session, for the reader service.
    TScanSessionResult* lastScanSessionResult() const { return scanSessionResult.get(); }
    TDocumentResultData* resultData() const { return documentResultData.get(); }

    // Frees the session's objects in their fixed order and empties the
    // session result.
    void resetClean();
    // Takes aSecMSG as the provider in force (none: plain again).
    void setNewSecMessager(std::unique_ptr<TSMProvider> aSecMSG);
    TSMProvider* secureMessaging() const { return fSecureMessaging.get(); }
    TReadSessionResult& sessionResults() { return *readSessionResults; }
    TMRTDDocType docType() const { return readSessionResults->docType; }
    TScanSessionConfig& config() { return fConfig; }
    const TScanSessionConfig& config() const { return fConfig; }

    // One exchange. Success: the response (plain, when secure messaging is
    // in force) and no error. Any failure: none, and `error` tells why: 1
    // for a status word other than 90 00 (also one inside a protected
    // response), 12 / 13 when protecting / unprotecting failed (a command
    // too long, a cipher failure, a malformed answer), 7 / 8 / 9 for a
    // protected response that does not check out, 3 for an answer without a
    // status word, 2 for an exchange the reader could not make, 6 when the
    // card cannot be reached (taken away, the reader or the service gone,
    // the chip mute past the session's time limit and kAnswerGraceMs, the
    // host ending the library). The last is the session's end: it is put on
    // the session's list once, breaking, naming the file being read, and
    // nothing more is sent to the card. Any other exception is a fault of ours and goes on.
    std::unique_ptr<TResponseAPDU> Send(const TISO7816APDU& apdu, TTagError& error);

    void selectApplication(TTagError& error);
    void selectMasterFile(TTagError& error);
    // SELECT of an elementary file; a failure becomes type 30.
    void selectFile(TFileId longFid, TTagError& error);
    // Selects and reads a whole file (its length from its first four bytes,
    // and the one or two after them for the 83 and 84 forms). Any failure
    // after the selection gives error 15 and no bytes at all; `error`'s text
    // names the file (sName and its identifier) and the cause. A fault once
    // the file's length is known (a file over kMaxChipFileSize, a chip that
    // refuses the odd READ BINARY past 32 KB, an answer without bytes or
    // without a readable 53 object, a refused chunk) is put on the session's
    // list here, once, and `error.listed` says so; a failed selection or a
    // header without a length is left to the caller, who knows whether the
    // file must be there. A file that takes more than twice the READ BINARY
    // commands its length needs (plus two) is given up with an error naming
    // both counts, and no file is read once the session's time limit has
    // passed or the card is gone.
    TTLVByteArray selectFileAndRead(TFileId longFid, TTagError& error, const std::string& sName,
                                    bool noprogress);
    // INTERNAL AUTHENTICATE with an expected length of 256; the answer's
    // data, or nothing.
    TTLVByteArray doInternalAuthenticate(std::span<const uint8_t> data, TTagError& error);
    static void updateTagResIfErr(TTagError& TE, TTagErrorType newType);
    // Whether the session's time limit (setting sessionTimeLimitMs, counted
    // from doRead's start) has passed; the first time it has, a breaking
    // error says so on the session's list.
    bool sessionTimeUp();
    // The card can no longer be reached in this session (see Send).
    bool cardLost() const { return fCardLost.has_value(); }

    // Where challenges and key shares come from (RAND_bytes unless a test
    // sets its own).
    const TRandomSource& randomSource() const { return fRandom; }
    void setRandomSource(TRandomSource source) { fRandom = std::move(source); }

    TMRTDReaderLog OnLogMessage;
    // A step line, only while logReading is on. Never key material, the key
    // MRZ text or file content.
    void LOG(const std::string& Location, const std::string& Status, const std::string& Data);

    // The READ BINARY that reads `le` bytes at `offset`.
    static TISO7816APDU readBinaryCommand(int32_t offset, int32_t le);

    // The channel of the access protocols: Send, the random source, LOG,
    // setNewSecMessager and the session's error list (not breaking).
    std::unique_ptr<TResponseAPDU> transmit(const TISO7816APDU& apdu, TTagError& error) override
    {
        return Send(apdu, error);
    }
    void fillRandom(std::span<uint8_t> out) override { fRandom(out); }
    void logStep(const std::string& location, const std::string& status, const std::string& data) override
    {
        LOG(location, status, data);
    }
    void installSecureMessaging(std::unique_ptr<TSMProvider> provider) override
    {
        setNewSecMessager(std::move(provider));
    }
    TSMProvider* secureMessagingInForce() const override { return secureMessaging(); }
    void reportError(const TTagError& error) override;

protected:
    // The family's result data and disector; the family reader's constructor
    // calls it (virtual calls do not reach it from here).
    void initSessionObjects();
    // The MRZ result's key MRZ text ("kmrz"), or empty.
    std::string keyMRZ() const;
    // SELECT of an elementary file without secure messaging: whether the
    // card lets it be read with no access control.
    bool plainSelectWorks(TFileId fid);

    // What an access attempt met, for the access-control failure's text:
    // the method and why it did not open the chip ("BAC: ...").
    void noteAccessAttempt(const std::string& method, const TTagError& error);

    // The session's objects (the read sequence fills them).
    std::unique_ptr<TAccessKeySource> accessKeySource;
    std::unique_ptr<TDocumentResultData> documentResultData;
    std::unique_ptr<TScanSessionResult> scanSessionResult;
    std::unique_ptr<TCardFileDisector> disector;
    std::unique_ptr<TSodFileBase> sodFile;
    std::unique_ptr<TCOMFileBase> comFile;
    std::unique_ptr<TCardSecurityFile> cardSecurity;
    std::unique_ptr<TCardAccessFile> cardAccess;
    std::unique_ptr<TCVCAFile> cvcaFile;

private:
    void logApdu(const std::string& label, const std::string& text);
    // The content bytes of one READ BINARY answer: the data itself, or the
    // value of the 53 object for the odd-INS form (the bytes present when
    // it states more). None when there are no bytes or the 53 object cannot
    // be read, with `fault` saying why.
    static TTLVByteArray chunkContent(const TResponseAPDU& response, bool oddIns, std::string& fault);
    // Reads the selected file's header (tag and length, 2 to 6 bytes) into
    // `head`; the file's whole size, or none when the answers hold no
    // length a file uses (`error` says when the chip refused).
    std::optional<int64_t> readFileHeader(TTLVByteArray& head, TTagError& error);
    // The parts of selectFileAndRead: whether a file may still be read (the
    // time limit); the selected file's header and size; its body
    // chunk by chunk into `file` from `offset`; one chunk.
    bool fileReadMayStart(const std::string& label, TTagError& error);
    TTLVByteArray readSelectedFile(const std::string& label, TTagError& error, TProgressItem* item);
    void readFileBody(const std::string& label, TTLVByteArray& file, int32_t offset, TProgressItem* item,
                      TTagError& error);
    TTLVByteArray readChunk(const std::string& label, int32_t offset, int32_t le, bool oddIns,
                            bool oddAnswered, TTagError& error);
    // Puts a fault of the file `label` on the session's list and in `error`.
    void listFileFault(TTagError& error, const std::string& label, TTagErrorType type,
                       const std::string& cause, int32_t p1, int32_t p2);
    // The error an exchange without an answer gives; the first that means
    // the card is gone is the session's end (see Send).
    TTagError cardFault(const TCardAnswer& answer);

    TCardTransport& fConnector;
    TScanSessionConfig& fConfig;
    std::unique_ptr<TSMProvider> fSecureMessaging;
    std::unique_ptr<TReadSessionResult> readSessionResults;
    TRandomSource fRandom;
    TMrzParser fMrzParser;
    TTrustStoreSettings fTrustStore;
    bool fTrustStoreSet = false;
    std::optional<std::chrono::steady_clock::time_point> fSessionDeadline;
    bool fSessionTimedOut = false;
    std::optional<TTagError> fCardLost;
    // The file being read (its label), for the record of a card lost in it.
    std::string fReadingFile;
    std::vector<std::string> fAccessAttempts;
};

}  // namespace sorvane
