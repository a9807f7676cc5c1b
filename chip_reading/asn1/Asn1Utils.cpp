#include "chip_reading/asn1/Asn1Utils.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/code_page.h"

namespace sorvane {
namespace {

constexpr std::array<TAsn1ObjectName, 58> kObjectNames{{
    {"0.4.0.1862.1.1", "etsiQcsCompliance"},
    {"0.4.0.1862.1.3", "etsiQcsRetentionPeriod"},
    {"0.4.0.1862.1.4", "etsiQcsQcSSCD"},
    {"1.2.840.10040.4.1", "dsa"},
    {"1.2.840.10045.2.1", "ecPublicKey"},
    {"1.2.840.10045.3.1.7", "prime256v1"},
    {"1.2.840.10045.4.3.2", "ecdsaWithSHA256"},
    {"1.2.840.10045.4.3.4", "ecdsaWithSHA512"},
    {"1.2.840.113549.1.1.1", "rsaEncryption"},
    {"1.2.840.113549.1.1.4", "md5WithRSAEncryption"},
    {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption"},
    {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
    {"1.2.840.113549.1.7.1", "data"},
    {"1.2.840.113549.1.7.2", "signedData"},
    {"1.2.840.113549.1.9.1", "emailAddress"},
    {"1.2.840.113549.1.9.16.2.47", "signingCertificateV2"},
    {"1.2.840.113549.1.9.3", "contentType"},
    {"1.2.840.113549.1.9.4", "messageDigest"},
    {"1.2.840.113549.1.9.5", "signingTime"},
    {"1.3.6.1.4.1.11129.2.4.2", "certificateExtension"},
    {"1.3.6.1.4.1.311.60.2.1.2", "jurisdictionOfIncorporationSP"},
    {"1.3.6.1.4.1.311.60.2.1.3", "jurisdictionOfIncorporationC"},
    {"1.3.6.1.5.5.7.1.1", "authorityInfoAccess"},
    {"1.3.6.1.5.5.7.1.3", "qcStatements"},
    {"1.3.6.1.5.5.7.2.1", "cps"},
    {"1.3.6.1.5.5.7.2.2", "unotice"},
    {"1.3.6.1.5.5.7.3.1", "serverAuth"},
    {"1.3.6.1.5.5.7.3.2", "clientAuth"},
    {"1.3.6.1.5.5.7.48.1", "ocsp"},
    {"1.3.6.1.5.5.7.48.2", "caIssuers"},
    {"1.3.6.1.5.5.7.9.1", "dateOfBirth"},
    {"2.16.840.1.101.3.4.2.1", "sha-256"},
    {"2.16.840.1.113733.1.7.23.6", "VeriSign EV policy"},
    {"2.23.140.1.1", "extendedValidation"},
    {"2.23.140.1.2.2", "extendedValidation"},
    {"2.5.29.14", "subjectKeyIdentifier"},
    {"2.5.29.15", "keyUsage"},
    {"2.5.29.17", "subjectAltName"},
    {"2.5.29.18", "issuerAltName"},
    {"2.5.29.19", "basicConstraints"},
    {"2.5.29.31", "cRLDistributionPoints"},
    {"2.5.29.32", "certificatePolicies"},
    {"2.5.29.35", "authorityKeyIdentifier"},
    {"2.5.29.37", "extKeyUsage"},
    {"2.5.29.9", "subjectDirectoryAttributes"},
    {"2.5.4.10", "organizationName"},
    {"2.5.4.11", "organizationalUnitName"},
    {"2.5.4.15", "businessCategory"},
    {"2.5.4.17", "postalCode"},
    {"2.5.4.3", "commonName"},
    {"2.5.4.4", "surname"},
    {"2.5.4.42", "givenName"},
    {"2.5.4.46", "dnQualifier"},
    {"2.5.4.5", "serialNumber"},
    {"2.5.4.6", "countryName"},
    {"2.5.4.7", "localityName"},
    {"2.5.4.8", "stateOrProvinceName"},
    {"2.5.4.9", "streetAddress"},
}};

const std::array<TDigestAlgoInfo, 7>& digestTable()
{
    static const std::array<TDigestAlgoInfo, 7> table{{
        {"1.2.840.113549.2.2", "MD2", 1},
        {"1.2.840.113549.2.5", "MD5", 2},
        {"1.3.14.3.2.26", "SHA-1", 3},
        {"2.16.840.1.101.3.4.2.4", "SHA-224", 4},
        {"2.16.840.1.101.3.4.2.1", "SHA-256", 5},
        {"2.16.840.1.101.3.4.2.2", "SHA-384", 6},
        {"2.16.840.1.101.3.4.2.3", "SHA-512", 7},
    }};
    return table;
}

// Universal type names by tag number; empty where the list has no name.
constexpr std::array<std::string_view, 31> kUniversalNames{
    "EOC",
    "BOOLEAN",
    "INTEGER",
    "BIT_STRING",
    "OCTET_STRING",
    "NULL",
    "OBJECT_IDENTIFIER",
    "OBJECT_DESCRIPTOR",
    "EXTERNAL",
    "REAL",
    "ENUMERATED",
    "EMBEDDED_PDV",
    "UTF8_STRING",
    "RELATIVE_OID",
    "",
    "",
    "SEQUENCE",
    "SET",
    "NUMERIC_STRING",
    "PRINTABLE_STRING",
    "TELETEXT_STRING",
    "VIDEOTEXT_STRING",
    "IA5_STRING",
    "UTC_TIME",
    "GENERALIZED_TIME",
    "GRAPHIC_STRING",
    "VISIBLE_STRING",
    "GENERAL_STRING",
    "UNIVERSAL_STRING",
    "CHARACTER_STRING",
    "BMP_STRING",
};

void appendBigEndian(TASN1Bytes& out, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Characters 'from' to 'to' (numbered from 1) of the value; empty past its end.
std::string part(std::span<const uint8_t> bytes, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i <= to && i <= bytes.size(); ++i) out += static_cast<char>(bytes[i - 1]);
    return out;
}

std::string timeRest(std::span<const uint8_t> bytes, size_t from)
{
    std::string rest = part(bytes, from, bytes.size());
    if (auto z = rest.find('Z'); z != std::string::npos) rest.replace(z, 1, " GMT ");
    return rest;
}

}  // namespace

int32_t asn1TagClass(uint32_t raw)
{
    if (raw == 0) return 0;
    const int top = asn1ByteCount(raw) - 1;
    return static_cast<int32_t>((raw >> (8 * top)) & 0xC0);
}

TASN1Bytes asn1TagBytes(uint32_t raw, bool noadjust)
{
    TASN1Bytes out;
    appendBigEndian(out, raw, asn1ByteCount(raw));
    if (!noadjust) out[0] |= static_cast<uint8_t>(asn1TagClass(raw));
    return out;
}

int32_t asn1TagSize(uint32_t raw)
{
    return static_cast<int32_t>(asn1TagBytes(raw, false).size());
}

TASN1Bytes asn1LengthBytes(uint32_t length)
{
    TASN1Bytes out;
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return out;
    }
    const int k = asn1ByteCount(length);
    out.push_back(static_cast<uint8_t>(0x80 + k));
    appendBigEndian(out, length, k);
    return out;
}

int32_t asn1LengthSize(uint32_t length)
{
    if (length < 0x80) return 1;
    return 1 + asn1ByteCount(length);
}

uint32_t asn1RawTag(uint32_t cls, bool constructed, uint32_t number, bool forceLong)
{
    const uint32_t first = (cls & 0xC0) | (constructed ? 0x20u : 0u);
    if (number <= 30 && !forceLong) return first | number;
    if (number > 0x1FFFFF) throw std::out_of_range("ASN.1 tag number too large: " + std::to_string(number));
    uint32_t raw = first | 0x1F;
    int groups = 1;
    while (groups < 3 && (number >> (7 * groups)) != 0) ++groups;
    for (int g = groups - 1; g >= 0; --g) {
        uint32_t bits = (number >> (7 * g)) & 0x7F;
        if (g > 0) bits |= 0x80;
        raw = (raw << 8) | bits;
    }
    return raw;
}

int32_t asn1ByteCount(uint32_t value)
{
    int32_t n = 1;
    while (n < 4 && (value >> (8 * n)) != 0) ++n;
    return n;
}

int32_t asn1BitCount(uint32_t value)
{
    int32_t n = 0;
    while (value != 0) {
        ++n;
        value >>= 1;
    }
    return n;
}

int32_t asn1BytesToInt(std::span<const uint8_t> bytes)
{
    uint32_t value = 0;
    for (uint8_t b : bytes) value = (value << 8) | b;
    return static_cast<int32_t>(value);
}

int64_t asn1ReadLength(std::span<const uint8_t> data, size_t& pos, int32_t& lengthSize, int64_t& length)
{
    if (pos >= data.size()) {
        lengthSize = 0;
        length = -1;
        return length;
    }
    const uint8_t b = data[pos++];
    if (b < 0x80) {
        lengthSize = 1;
        length = b;
        return length;
    }
    if (b == 0x80) {
        lengthSize = 0;
        length = -2;
        return length;
    }
    const int k = b & 0x7F;
    lengthSize = k + 1;
    length = 0;
    for (int i = 0; i < k; ++i) {
        if (length > 0xFFFFFF) {
            length = -1;
            break;
        }
        if (pos >= data.size()) {
            lengthSize = i + 1;
            length = -1;
            break;
        }
        length = length * 256 + data[pos++];
    }
    return length;
}

TASN1Bytes asn1EncodeOidArc(uint64_t value)
{
    int groups = 1;
    while (groups < 10 && (value >> (7 * groups)) != 0) ++groups;
    TASN1Bytes out;
    for (int g = groups - 1; g >= 0; --g) {
        uint8_t bits = static_cast<uint8_t>((value >> (7 * g)) & 0x7F);
        if (g > 0) bits |= 0x80;
        out.push_back(bits);
    }
    return out;
}

uint64_t takeOidArc(std::string& text)
{
    std::string arc;
    if (auto dot = text.find('.'); dot != std::string::npos) {
        arc = text.substr(0, dot);
        text.erase(0, dot + 1);
    } else {
        arc = std::move(text);
        text.clear();
    }
    if (arc.empty() || arc.size() > 19) return 0;  // 19 digits always fit 64 bits
    uint64_t value = 0;
    for (char c : arc) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

TASN1Bytes oidTextToBytes(std::string_view dotted, bool contextTag, bool contentOnly)
{
    std::string rest(dotted);
    const uint64_t first = takeOidArc(rest);
    const uint64_t second = takeOidArc(rest);
    TASN1Bytes content = asn1EncodeOidArc(first * 40 + second);
    while (!rest.empty()) {
        TASN1Bytes arc = asn1EncodeOidArc(takeOidArc(rest));
        content.insert(content.end(), arc.begin(), arc.end());
    }
    if (contentOnly) return content;
    // Definite length: one byte for every identifier this system writes, and
    // still a valid header for a longer one.
    TASN1Bytes out{static_cast<uint8_t>(contextTag ? 0x80 : 0x00)};
    TASN1Bytes len = asn1LengthBytes(static_cast<uint32_t>(content.size()));
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::string oidBytesToText(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 2) return {};
    std::string out;
    size_t i = 0;
    bool firstArc = true;
    while (i < bytes.size()) {
        uint64_t value = 0;
        bool done = false;
        while (i < bytes.size()) {
            if (value > (UINT64_MAX >> 7)) return {};
            const uint8_t b = bytes[i++];
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) {
                done = true;
                break;
            }
        }
        if (!done) return {};
        if (firstArc) {
            // X.690 8.19.4: the first subidentifier holds the first two arcs.
            const uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            out = std::to_string(top) + "." + std::to_string(value - 40 * top);
            firstArc = false;
        } else {
            out += '.';
            out += std::to_string(value);
        }
    }
    return out;
}

std::string asn1HexText(std::span<const uint8_t> bytes, size_t max)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const size_t n = std::min(bytes.size(), max);
    std::string out;
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

std::string asn1ByteText(std::span<const uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string asn1Utf8Text(std::span<const uint8_t> bytes, size_t max)
{
    const size_t n = std::min(bytes.size(), max);
    return plat::repairUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

std::string asn1UtcTimeText(std::span<const uint8_t> bytes, size_t max)
{
    if (bytes.size() < 10 || bytes.back() != 'Z') return asn1HexText(bytes, max);
    return part(bytes, 5, 6) + "-" + part(bytes, 3, 4) + "-" + part(bytes, 1, 2) + " " + part(bytes, 7, 8) +
           ":" + part(bytes, 9, 10) + ":" + timeRest(bytes, 11);
}

std::string asn1GeneralizedTimeText(std::span<const uint8_t> bytes, size_t max)
{
    if (bytes.size() < 12 || bytes.back() != 'Z') return asn1HexText(bytes, max);
    return part(bytes, 7, 8) + "-" + part(bytes, 5, 6) + "-" + part(bytes, 1, 4) + " " + part(bytes, 9, 10) +
           ":" + part(bytes, 11, 12) + ":" + timeRest(bytes, 13);
}

std::string asn1TypeLabel(uint32_t cls, uint32_t number)
{
    const std::string n = std::to_string(number);
    switch (cls & 0xC0) {
        case 0x40:
            return "APPLICATION (" + n + ")";
        case 0x80:
            return "CONTEXT SPECIFIC (" + n + ")";
        case 0xC0:
            return "PRIVATE (" + n + ")";
        default:
            if (number < kUniversalNames.size() && !kUniversalNames[number].empty())
                return std::string(kUniversalNames[number]);
            return "<tagnum (" + n + ")>";
    }
}

std::string asn1ObjectNameForOid(std::string_view oid)
{
    for (const auto& row : kObjectNames)
        if (row.oid == oid) return std::string(row.name);
    return std::string(oid);
}

bool digestInfoForOid(std::string_view oid, TDigestAlgoInfo& info)
{
    for (const auto& row : digestTable()) {
        if (row.oid == oid) {
            info = row;
            return true;
        }
    }
    return false;
}

std::span<const TAsn1ObjectName> asn1ObjectNameTable()
{
    return kObjectNames;
}

std::span<const TDigestAlgoInfo> asn1DigestAlgoTable()
{
    return digestTable();
}

}  // namespace sorvane
