// Whole chip sessions against the test chip: a passport (BAC, PACE only or
// plain) or an EU licence (BAP or plain) with its files signed at test time
// by a CSCA that a trust-store container holds, an active-authentication key
// on the chip, an MRZ parser that knows the host's and the chip's MRZ, and
// the document reader the reader service would make for it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "channel_support.h"
#include "chip_reading/reader/uMrtdReader.h"
#include "chip_reading/session/uScanSessionConfig.h"
#include "test_chip.h"
#include "tests/chip_reading/result/result_fixtures.h"

namespace sessionfix {

using Bytes = std::vector<uint8_t>;

enum class ChipKind {
    BacPassport,
    PacePassport,  // PACE only (ECDH generic mapping, AES-128); BAC refused
    PlainPassport,
    BapLicence,
    PlainLicence,
};

struct ChipSpec {
    ChipKind kind = ChipKind::BacPassport;
    // Passports: the chip's active-authentication key (DG15; DG14 names
    // the ECDSA digest). Licences have none.
    testchip::AaSigning aa = testchip::AaSigning::RsaSha1;
    // DG15 holds another key than the one the chip signs with.
    bool foreignAAKey = false;
    // EF.SOD signed by a document signer of a CSCA the container lacks.
    bool forgedSigner = false;
    // Data groups served changed after EF.SOD hashed them.
    std::set<int> alteredDGs{};
    // Data groups served under an outer tag no group has, which every
    // parser refuses (hashed as served); one the document does not have is
    // added (with its own tag in EF.COM).
    std::set<int> brokenDGs{};
    // Data groups served as these bytes (hashed as served), added likewise.
    std::map<int, Bytes> groupBytes{};
    // A DG2 of about this many bytes (0: the small fixture's DG2).
    std::size_t dg2Size = 0;
    // Passports: a DG2 of one JPEG 2000 face (120 x 160) instead.
    bool jpeg2000Face = false;
    // Passports: a DG2 of one real JPEG face (the drawn 480 x 640 face) at
    // this quality instead (0: not): 89 makes a DG2 of about 44 KB (past
    // 32 KB), 94 one of about 78 KB (past 64 KB).
    int faceQuality = 0;
    // Tags added to EF.COM's list after the groups' own (a list that names
    // a group again).
    Bytes extraComTags{};
    // EF.SOD left off the chip.
    bool withoutSod = false;
};

class Session {
public:
    explicit Session(const ChipSpec& spec);
    ~Session();

    // The reader the reader service makes for this kind of document, wired
    // to this session's parser, trust store and transport.
    std::unique_ptr<sorvane::TMRTDReader> makeReader(sorvane::TCardTransport& transport);
    std::unique_ptr<sorvane::TMRTDReader> makeReader() { return makeReader(transport); }

    ChipSpec spec;
    std::string hostMrz;              // the MRZ text the host scanned
    std::string keyMrz;               // its key text
    std::string lastName;             // as the result data should give it
    std::string documentNo;           // likewise
    std::map<uint16_t, Bytes> files;  // as on the chip, by file identifier
    std::vector<int> signedDGs;       // the data groups EF.SOD hashes
    resfix::FakeMrzParser parser;
    testchip::TestChip chip;
    channel_test::FunctionTransport transport;
    sorvane::TScanSessionConfig config;
    std::string folder;  // holds the trust-store container
    std::string containerPath;

private:
    static testchip::Profile buildProfile(Session& s);
};

bool isLicence(ChipKind kind);

// Passport faces that do not parse: the 75 wraps bytes that are no
// biometric template; the face block is a JPEG without the facial record
// header before it.
Bytes faceOfNoTemplate();
Bytes faceWithoutRecordHeader();

// A file identifier as errors write it ("0102").
std::string fileId(uint16_t fid);
// The session's error whose message is `msg`; none when there is none.
const sorvane::TTagError* errorWithText(const sorvane::TReadSessionResult& rs, const std::string& msg);
// Test checks: a passport session on a chip without the odd READ BINARY
// lost DG2 (an error naming it and the chip's status word) and read the
// other groups.
void expectFaceLostToRefusedOddRead(const sorvane::TReadSessionResult& rs);
// Test checks: the session read the chip's DG2 whole, passive
// authentication passed, and the result document's photo is the decoded
// face.
void expectWholeCheckedFace(Session& s, const sorvane::TReadSessionResult& rs,
                            sorvane::TScanSessionResult& result);

}  // namespace sessionfix
