/*
 * Builds BER-TLV and DER byte strings for chip files by hand. tlv is the common step; oid,
 * integer, seq, set, dg1 and ldsSecurityObject each pick a tag and nest earlier results as the
 * value. Keys from OpenSSL become either a SubjectPublicKeyInfo or a raw encoded public key.
 * Length bytes come from the reader's own asn1LengthBytes, so the fixtures share its length
 * encoding.
 */
#include "tests/chip_reading/support/files_fixtures.h"

#include <openssl/x509.h>

#include <cctype>
#include <stdexcept>

#include "chip_reading/asn1/Asn1Utils.h"

namespace filetest {

Bytes hex(const std::string& text)
{
    Bytes out;
    int high = -1;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        // Digits map to 0–9, and letters are upper-cased and counted from 'A'. So 'G' gives 16 and
        // punctuation gives a negative value; either throws, as does a digit left without a
        // partner.
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (v < 0 || v > 15) throw std::invalid_argument("not hex: " + text);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd hex: " + text);
    return out;
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes tlv(uint32_t tag, const Bytes& value)
{
    Bytes out;
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t b = static_cast<uint8_t>(tag >> shift);
        // Leading zero bytes of the tag are dropped, but the last byte is always written. So
        // 0x5F1F gives 5F 1F, and a tag of 0 still gives one byte.
        if (b != 0 || started || shift == 0) {
            out.push_back(b);
            started = true;
        }
    }
    const sorvane::TASN1Bytes length = sorvane::asn1LengthBytes(static_cast<uint32_t>(value.size()));
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes tlv(uint32_t tag, const std::string& text)
{
    return tlv(tag, bytesOf(text));
}

Bytes oid(const std::string& dotted)
{
    return tlv(0x06, sorvane::oidTextToBytes(dotted, false, true));
}

Bytes integer(int64_t value)
{
    Bytes content;
    // All eight big-endian bytes are written first, then redundant sign bytes are stripped. For
    // example, 5 becomes 05, 128 keeps its zero as 00 80, and -1 shrinks to FF.
    for (int shift = 56; shift >= 0; shift -= 8) content.push_back(static_cast<uint8_t>(value >> shift));
    // Minimal two's complement.
    while (content.size() > 1 &&
           ((content[0] == 0x00 && !(content[1] & 0x80)) || (content[0] == 0xFF && (content[1] & 0x80))))
        content.erase(content.begin());
    return tlv(0x02, content);
}

Bytes seq(std::initializer_list<Bytes> items)
{
    return tlv(0x30, cat(items));
}

Bytes set(std::initializer_list<Bytes> items)
{
    return tlv(0x31, cat(items));
}

Bytes spki(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(key, &der);
    if (n <= 0) throw std::runtime_error("i2d_PUBKEY");
    Bytes out(der, der + n);
    OPENSSL_free(der);
    return out;
}

Bytes encodedPublicKey(EVP_PKEY* key)
{
    unsigned char* point = nullptr;
    const size_t n = EVP_PKEY_get1_encoded_public_key(key, &point);
    if (n == 0) throw std::runtime_error("EVP_PKEY_get1_encoded_public_key");
    Bytes out(point, point + n);
    OPENSSL_free(point);
    return out;
}

Bytes ldsSecurityObject(const std::string& hashOid, const std::vector<std::pair<int64_t, Bytes>>& entries)
{
    Bytes hashes;
    for (const auto& [dg, hash] : entries) {
        const Bytes entry = seq({integer(dg), tlv(0x04, hash)});
        hashes.insert(hashes.end(), entry.begin(), entry.end());
    }
    // Version 0, then the hash AlgorithmIdentifier with a NULL parameter, then every hash entry
    // concatenated under one SEQUENCE tag.
    return seq({integer(0), seq({oid(hashOid), hex("05 00")}), tlv(0x30, hashes)});
}

Bytes dg1(const std::string& mrz)
{
    return tlv(0x61, tlv(0x5F1F, mrz));
}

}  // namespace filetest
