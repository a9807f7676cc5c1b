// BER/DER (X.690) encoding helpers of the chip library: tags and lengths to
// bytes and back, object identifiers between dotted text and content bytes,
// time and string values as display text, type names for the text dump, and
// the two fixed tables (object names, digest algorithms).
//
// A "raw tag" is the identifier's bytes on the wire read as one big-endian
// integer (0x30, 0x5F1F, 0x7F49); the class is 0x00 (universal), 0x40
// (application), 0x80 (context-specific) or 0xC0 (private).
//
// Every function that takes bytes takes a span and never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

using TASN1Bytes = std::vector<uint8_t>;

struct TDigestAlgoInfo {
    std::string oid;   // dotted object identifier (at most 30 characters)
    std::string name;  // e.g. "SHA-256" (at most 20 characters)
    int32_t id = 0;
};

struct TAsn1ObjectName {
    std::string_view oid;
    std::string_view name;
};

// --- tags and lengths -------------------------------------------------------

// Class bits (mask 0xC0) of the most significant non-zero byte; 0 for 0.
int32_t asn1TagClass(uint32_t raw);
// The value's bytes, most significant first, without leading zero bytes
// (0 gives the single byte 00). Unless noadjust, the class bits of
// asn1TagClass(raw) are ORed into the first byte.
TASN1Bytes asn1TagBytes(uint32_t raw, bool noadjust);
int32_t asn1TagSize(uint32_t raw);
// X.690 definite length: short form below 128, else 0x80+k and k bytes.
TASN1Bytes asn1LengthBytes(uint32_t length);
int32_t asn1LengthSize(uint32_t length);
// Raw tag of an identifier (X.690 8.1.2). Numbers up to 0x1FFFFF (four
// identifier bytes); a larger number throws std::out_of_range.
uint32_t asn1RawTag(uint32_t cls, bool constructed, uint32_t number, bool forceLong);
// Significant bytes (1 to 4, 1 for 0) and bits (0 for 0) of a value.
int32_t asn1ByteCount(uint32_t value);
int32_t asn1BitCount(uint32_t value);
// The bytes read big-endian; of a run longer than four only the last four count.
int32_t asn1BytesToInt(std::span<const uint8_t> bytes);

// Reads one length field at data[pos], advancing pos. Results as lengthSize /
// length: short form (1, n); indefinite form 0x80 (0, -2); long form with k
// bytes (k+1, n), or (k+1, -1) when the value would exceed four significant
// bytes. Data that ends inside the field gives length -1 and lengthSize the
// bytes there were. The return value is the length.
int64_t asn1ReadLength(std::span<const uint8_t> data, size_t& pos, int32_t& lengthSize, int64_t& length);

// --- object identifiers -----------------------------------------------------

// A value in base 128, most significant group first (0 gives 00).
TASN1Bytes asn1EncodeOidArc(uint64_t value);
// Cuts the text up to the first "." (and the ".") off the front, or all of
// it, and returns it as a decimal number; 0 when it is not one.
uint64_t takeOidArc(std::string& text);
// Content: (arc1*40 + arc2), then every further arc. With contentOnly the
// content alone; otherwise a two-byte header first: 0x80 when contextTag
// (else 0x00 for the caller to set, e.g. 0x06), then the content length.
TASN1Bytes oidTextToBytes(std::string_view dotted, bool contextTag, bool contentOnly);
// Dotted text of OID content bytes (the first subidentifier split by the
// X.690 rule, so 88 37 03 is 2.999.3). Fewer than two bytes, a subidentifier
// cut short at the end or one beyond 64 bits give an empty text.
std::string oidBytesToText(std::span<const uint8_t> bytes);

// --- strings, times and names ----------------------------------------------

// The first min(size, max) bytes in upper-case hex, no separators.
std::string asn1HexText(std::span<const uint8_t> bytes, size_t max);
// The bytes as 8-bit characters.
std::string asn1ByteText(std::span<const uint8_t> bytes);
// UTF-8 of the first min(size, max) bytes; invalid or cut-short sequences
// become U+FFFD (the system code page is UTF-8).
std::string asn1Utf8Text(std::span<const uint8_t> bytes, size_t max);
// "DD-MM-YY hh:mm:<rest>" with the first "Z" of rest replaced by " GMT ";
// the hex text when shorter than 10 bytes or not ending in "Z".
std::string asn1UtcTimeText(std::span<const uint8_t> bytes, size_t max);
// As above with a four-digit year; hex when shorter than 12 bytes.
std::string asn1GeneralizedTimeText(std::span<const uint8_t> bytes, size_t max);
// "SEQUENCE", "<tagnum (14)>", "APPLICATION (1)", "CONTEXT SPECIFIC (0)", "PRIVATE (3)".
std::string asn1TypeLabel(uint32_t cls, uint32_t number);
// Name from the object-name table, or the oid itself.
std::string asn1ObjectNameForOid(std::string_view oid);
// Copies the digest table row of the oid into info; false (info untouched) when none.
bool digestInfoForOid(std::string_view oid, TDigestAlgoInfo& info);

// The fixed tables, in their search order.
std::span<const TAsn1ObjectName> asn1ObjectNameTable();
std::span<const TDigestAlgoInfo> asn1DigestAlgoTable();

}  // namespace sorvane
