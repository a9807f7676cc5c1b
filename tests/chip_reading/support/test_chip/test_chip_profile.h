// What a test chip is: its applications and files, its access control and the
// faults a test wants it to show.
#pragma once

#include "test_chip_aa.h"
#include "test_chip_crypto.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testchip {

// Application identifiers of the two document families.
inline const Bytes kIcaoAid{0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};
inline const Bytes kEuLicenceAid{0xA0, 0x00, 0x00, 0x04, 0x56, 0x45, 0x44, 0x4C, 0x2D, 0x30, 0x31};

enum class Access {
    None,  // files readable in plain
    Bac,   // basic access control with 3DES secure messaging
    Bap,   // the licence's basic access protection: the same protocol
    Pace,  // PACE only: basic access control is refused
};

// A PACE protocol the chip runs: the protocol identifier as DER content
// (04 00 7F 00 07 02 02 04 <mapping> <cipher>) and the standardized domain
// parameter id (8 to 18). The test writes the matching EF.CardAccess
// (lds::cardAccess).
struct PaceProtocol {
    Bytes oid;
    uint8_t parameterId = 13;
};

struct Application {
    Bytes aid;
    std::map<uint16_t, Bytes> files;  // by file identifier
    Access access = Access::Bac;
};

// A fault the chip shows on a matching command. The chip applies the first
// rule whose `ins` matches (any command when unset) after `skip` matching
// commands went by; a rule that is not `persistent` is used up once applied.
struct Tamper {
    enum class Kind {
        // On the secure-messaging response:
        FlipMac,     // one bit of the response MAC flipped (also the EXTERNAL AUTHENTICATE MAC and T.PICC)
        MacLength0,  // DO8E with no bytes
        MacLength4,  // DO8E with the first 4 MAC bytes (MAC computed as usual)
        OmitDo99,    // no DO99 (DO87 then DO8E straight)
        InnerEndOfFile,  // DO99 says 62 82 while the outer status word stays 90 00
        BadIndicator,    // DO87 padding-content indicator 02 instead of 01
        NoPadding,       // plaintext encrypted without its 80 padding byte (zero-filled)
        Do87TooLong,     // DO87 length one more than its content (MAC over what is sent)
        PlainStatus,     // answer `sw` bare, without secure messaging (chip SSC still counts)
        // On the command's own answer (before any secure messaging):
        Status,           // answer `sw` instead of processing the command
        EmptyRead,        // READ BINARY answered 90 00 with no data
        ShortChallenge,   // GET CHALLENGE answers 4 bytes
        WrongRndIfd,      // EXTERNAL AUTHENTICATE answer carries a changed RND.IFD, correctly MACed
        ShortAuthAnswer,  // EXTERNAL AUTHENTICATE answer cut to `length` bytes
        // Of the card in a reader (VpcdCard), instead of an answer:
        TakenAway,  // the card leaves the reader (its connection to vpcd closed)
        Mute,       // the card stays and never answers again (the connection kept open)
    };
    Kind kind = Kind::FlipMac;
    std::optional<uint8_t> ins = std::nullopt;  // plain instruction byte to match (A4, B0, B1, 84, 82, ...)
    // The elementary file that must be the current one when the command
    // comes (any when unset): a READ BINARY of that file.
    std::optional<uint16_t> file = std::nullopt;
    int skip = 0;
    bool persistent = false;
    uint16_t sw = 0x6A82;     // for Status and PlainStatus
    std::size_t length = 32;  // for ShortAuthAnswer
};

// How the chip answers the odd READ BINARY (B1).
enum class OddReadAnswer {
    Fitted,      // 53 with as many of the file's bytes as fit into Ne
    RestOfFile,  // 53 stating the whole rest of the file, the answer cut at Ne (vsmartcard's cards)
    Bare,        // the bytes that fit, without their 53 object (a fault)
    BadLength,   // 53 with a length form no object has (85) (a fault)
};

struct Profile {
    // Files of the master file (EF.CardAccess 011C, ...), readable without
    // access control.
    std::map<uint16_t, Bytes> masterFiles;
    std::vector<Application> applications;
    // The key text of the MRZ (document number, birth, expiry, each with its
    // check digit) from which the basic access keys come.
    std::string mrzKey;
    // Before access control: SELECT of a protected application's file
    // answers 69 82 too (READ BINARY always does).
    bool refuseSelectBeforeAccess = true;
    // Data object of the secure-messaging response to an odd instruction
    // (READ BINARY B1): 85 as ICAO 9303-11 asks, or 87.
    uint8_t oddInsResponseDo = 0x85;
    // A chip without the odd READ BINARY: B1 is answered 6D 00, so no file
    // byte past offset 32767 can be read.
    bool oddReadBinary = true;
    OddReadAnswer oddReadAnswer = OddReadAnswer::Fitted;
    // Fixed chip randoms for worked examples; drawn with RAND_bytes when empty.
    Bytes rndIcc;  // 8 bytes
    Bytes kIcc;    // 16 bytes
    // PACE, in any protected application (none: MSE:Set AT is refused).
    std::vector<PaceProtocol> pace;
    // Fixed PACE values for worked examples (the nonce, the private scalars
    // of the mapping and the ephemeral key); drawn when empty.
    Bytes paceNonce;
    Bytes paceMappingKey;
    Bytes paceEphemeralKey;
    std::vector<Tamper> tampers;
    // Active authentication (INTERNAL AUTHENTICATE in any application once
    // its files are open); none: the instruction is not supported.
    std::optional<ActiveAuthKey> activeAuth;
    // Files served with their last byte changed: content that no longer
    // matches the hash EF.SOD holds for it.
    std::set<uint16_t> alteredFiles;
    // ATR sent through the virtual reader (contactless, T=1, no historical bytes).
    Bytes atr{0x3B, 0x80, 0x80, 0x01, 0x01};
    // A slow chip: READ BINARY of these files answers one byte at a time
    // (with 90 00) past their first four bytes.
    std::set<uint16_t> oneByteReadFiles;
};

// A passport (ICAO application, BAC) with the given files.
Profile passportProfile(std::map<uint16_t, Bytes> files, std::string mrzKey);
// An EU driving licence (licence application, BAP) with the given files.
Profile licenceProfile(std::map<uint16_t, Bytes> files, std::string mrzKey);

}  // namespace testchip
