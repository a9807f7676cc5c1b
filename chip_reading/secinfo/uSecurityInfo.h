// SecurityInfo (ICAO Doc 9303-11, BSI TR-03110): a SEQUENCE starting with a
// protocol object identifier, as EF.CardAccess, EF.CardSecurity and DG14 list
// them. TSecurityInfo is the common base; getInstance turns one element of a
// SecurityInfos SET into the typed info of its protocol, or none.
//
// Malformed or unknown infos never raise: getInstance answers none for an
// element that is no SEQUENCE, has fewer than two elements or names an
// unknown protocol, and an element of an unexpected type inside a known info
// gives the field's default (0, empty text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/asn1/Asn1Parser.h"
#include "chip_reading/secinfo/uLDSInfo.h"

namespace sorvane {

// An identifier held in an ASN.1 INTEGER (key ids, parameter ids): a signed
// number of any size, kept as its minimal big-endian two's complement bytes.
class TBigInteger {
public:
    TBigInteger() = default;  // 0
    explicit TBigInteger(int64_t value);
    // The content bytes of an INTEGER; empty content is 0.
    static TBigInteger fromContent(std::span<const uint8_t> content);

    bool isZero() const { return fBytes.size() == 1 && fBytes[0] == 0; }
    bool isNegative() const { return (fBytes[0] & 0x80) != 0; }
    // The value when it fits 64 bits.
    std::optional<int64_t> toInt64() const;
    // The low byte of the two's complement value.
    uint8_t lowByte() const { return fBytes.back(); }
    // Decimal text, with "-" for a negative number; a number of more than
    // kMaxDecimalBytes bytes is given as "0x" and its two's complement in hex.
    std::string toString() const;
    static constexpr std::size_t kMaxDecimalBytes = 64;
    // Minimal two's complement bytes, most significant first (0 is 00).
    const std::vector<uint8_t>& bytes() const { return fBytes; }

    bool operator==(const TBigInteger& other) const { return fBytes == other.fBytes; }
    bool operator==(int64_t value) const { return *this == TBigInteger(value); }

private:
    std::vector<uint8_t> fBytes{0};
};

class TSecurityInfo : public TAbstractLDSInfo {
public:
    // The typed info for one element of a SecurityInfos SET, or none. The
    // caller owns the result.
    static std::unique_ptr<TSecurityInfo> getInstance(const TBrelmASN1Tag* tag);

    // Writes the info's DER encoding as it was read from the chip (nothing
    // for an info made from values).
    void writeObject(std::vector<uint8_t>& aStream) const override;
    // The protocol's dotted object identifier.
    virtual std::string getObjectIdentifier() const = 0;
    // The protocol's name where one is known, else the identifier.
    virtual std::string getProtocolOIDString() const { return getObjectIdentifier(); }

    // The encoding the info was read from.
    const std::vector<uint8_t>& encoded() const { return fEncoded; }

private:
    std::vector<uint8_t> fEncoded;
};

// Element readers shared by the info classes. Each takes a possibly absent
// element and answers the default when it is absent or of another type.
namespace secinfo {
// Dotted text of an OBJECT IDENTIFIER, else "".
std::string oidOf(const TBrelmASN1Tag* tag);
// An INTEGER as a version number (the last four content bytes), else 0.
int32_t versionOf(const TBrelmASN1Tag* tag);
// An INTEGER as an identifier of any size, else 0.
TBigInteger identifierOf(const TBrelmASN1Tag* tag);
}  // namespace secinfo

}  // namespace sorvane
