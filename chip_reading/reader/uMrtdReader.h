// The abstract document reader: one object runs one chip session on a
// connected card, and every command reaches the card through its Send, with
// secure messaging once access control has installed a provider. The
// passport and licence readers derive from it and fill in the slots below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/access/random_source.h"
#include "chip_reading/access/uKeySpec.h"
#include "chip_reading/api/uScanSessionConfig.h"
#include "chip_reading/icao/uCVCAFile.h"
#include "chip_reading/lds/Datagroup.h"
#include "chip_reading/lds/uComFileBase.h"
#include "chip_reading/lds/uSodFileBase.h"
#include "chip_reading/reader/card_transport.h"
#include "chip_reading/reader/uAPDUs.h"
#include "chip_reading/reader/uSMProvider.h"
#include "chip_reading/result/uCardFileDisector.h"
#include "chip_reading/result/uDocumentResultData.h"
#include "chip_reading/result/uReadSessionResult.h"
#include "chip_reading/result/uScanSessionResult.h"
#include "chip_reading/result/uTagError.h"
#include "chip_reading/secinfo/uCardAccessFile.h"
#include "chip_reading/secinfo/uCardSecurityFile.h"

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
// Offsets from here on cannot go in P1-P2 (bit 8 of P1 means a short file
// identifier): READ BINARY with odd INS and an offset object is used.
inline constexpr int32_t kMaxEvenReadOffset = 0x7FFF;

class TMRTDReader {
public:
    TMRTDReader(TCardTransport& refConnector, TScanSessionConfig& refConfig);
    virtual ~TMRTDReader();
    TMRTDReader(const TMRTDReader&) = delete;
    TMRTDReader& operator=(const TMRTDReader&) = delete;

    // Slots the document families fill in, in the order of the family
    // readers' tables; the bodies here are the base behaviour.
    virtual TSMProvider* setupCardAccess(const TAccessKeySpec& keySpec, TAccessControlInfo& accessInfo,
                                         TCardAccessMode accessMode, bool& Error);
    virtual std::string groupNameDesc(int32_t dg) const;
    virtual int32_t DG2TAG(int32_t dg) const = 0;
    virtual int32_t TAG2DG(int32_t tag) const = 0;
    virtual int32_t AADG() const = 0;
    virtual std::unique_ptr<TCOMFileBase> getComFile(bool& error) = 0;
    virtual std::unique_ptr<TSodFileBase> getSodFile(bool& error) = 0;
    virtual std::unique_ptr<TCVCAFile> getCVCAFile(bool& error) = 0;
    virtual TIntArr allSuppDGs() const;
    virtual TIntArr filterSupportedDGs(const TIntArr& dgs) const;
    virtual TFileId fidFromDG(int32_t dg) const = 0;
    virtual uint8_t DGFromfid(TFileId fid) const = 0;
    virtual std::unique_ptr<TDataGroup> processDataGroup(int32_t dg, TFileId fid, const TTLVByteArray& data);
    virtual TISO7816APDU appSelectAPDU() const = 0;
    virtual TISO7816APDU masterFileApdu() const = 0;
    virtual std::unique_ptr<TCardFileDisector> getDisector() = 0;
    virtual std::unique_ptr<TAccessKeySpec> getAccessKeySpec() = 0;
    virtual std::unique_ptr<TDocumentResultData> initDocResultData() = 0;
    virtual void processExtraPostReading(bool& error);
    virtual void processExtraAuthentication(bool& error);
    virtual void processExtraAfterDisect(bool& error);

    // Frees the session's objects in their fixed order and empties the
    // session result.
    void resetClean();
    // Takes aSecMSG as the provider in force (none: plain again).
    void setNewSecMessager(std::unique_ptr<TSMProvider> aSecMSG);
    TSMProvider* secureMessaging() const { return fSecureMessaging.get(); }
    TReadSessionResult& sessionResults() { return *readSessionResults; }
    TMRTDDocType docType() const { return readSessionResults->docType; }
    TScanSessionConfig& config() { return fConfig; }

    // One exchange. Success: the response (plain, when secure messaging is
    // in force) and no error. Any failure: none, and `error` tells why: 1
    // for a status word other than 90 00 (also one inside a protected
    // response), 12 / 13 when protecting / unprotecting raised, 7 / 8 / 9 for
    // a protected response that does not check out.
    std::unique_ptr<TResponseAPDU> Send(const TISO7816APDU& apdu, TTagError& error);

    void selectApplication(TTagError& error);
    void selectMasterFile(TTagError& error);
    // SELECT of an elementary file; a failure becomes type 30.
    void selectFile(TFileId longFid, TTagError& error);
    // Selects and reads a whole file (its length from its first four bytes).
    // Any failure after the selection gives error 15 and no bytes at all.
    TTLVByteArray selectFileAndRead(TFileId longFid, TTagError& error, const std::string& sName,
                                    bool noprogress);
    // INTERNAL AUTHENTICATE with an expected length of 256; the answer's
    // data, or nothing.
    TTLVByteArray doInternalAuthenticate(std::span<const uint8_t> data, TTagError& error);
    static void updateTagResIfErr(TTagError& TE, TTagErrorType newType);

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

protected:
    // The session's objects (the read sequence fills them).
    std::unique_ptr<TAccessKeySpec> accessKeySpec;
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
    // value of the 53 object for the odd-INS form. None when malformed.
    static std::optional<TTLVByteArray> chunkContent(const TResponseAPDU& response, bool oddIns);

    TCardTransport& fConnector;
    TScanSessionConfig& fConfig;
    std::unique_ptr<TSMProvider> fSecureMessaging;
    std::unique_ptr<TReadSessionResult> readSessionResults;
    TRandomSource fRandom;
};

}  // namespace sorvane
