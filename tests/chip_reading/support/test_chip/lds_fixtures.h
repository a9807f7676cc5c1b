// Small builders for the files a test chip serves: BER-TLV objects, EF.COM,
// DG1 from an MRZ, EF.CardAccess, and files of an exact size.
#pragma once

#include "test_chip_crypto.h"
#include "test_chip_profile.h"

#include <string>

namespace testchip::lds {

// Tag (one or two bytes, e.g. 0x61 or 0x5F1F), BER length, value.
Bytes tlv(uint32_t tag, ByteView value);
// ICAO EF.COM: 60 { 5F01 LDS version, 5F36 Unicode version, 5C tag list }.
Bytes efCom(const Bytes& tags, const std::string& ldsVersion = "0107",
            const std::string& unicodeVersion = "040000");
// ICAO DG1: 61 { 5F1F MRZ } (the MRZ's lines joined without line breaks).
Bytes dg1(const std::string& mrz);
// EF.CardAccess announcing the PACE protocols in order: a SET of PACEInfo
// { protocol, version 2, parameter id }.
Bytes cardAccess(const std::vector<PaceProtocol>& protocols);
// A file of exactly `totalSize` bytes: `tag` (one byte), its BER length (the
// shortest form that fits, 81 to 84 included) and varied content bytes (so
// that a misplaced chunk shows).
Bytes sizedFile(uint8_t tag, std::size_t totalSize);

}  // namespace testchip::lds
