// Chip files built in the tests: BER-TLV objects from tags and values, and
// the DER pieces (OIDs, integers, SubjectPublicKeyInfos) security infos and
// LDS security objects are made of.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace filetest {

using Bytes = std::vector<uint8_t>;

// "30 03 02 01 05" or "3003020105" -> bytes.
Bytes hex(const std::string& text);
Bytes bytesOf(const std::string& text);
Bytes cat(std::initializer_list<Bytes> parts);
// One data object: the tag's bytes (most significant first), a definite
// length (short or long form) and the value.
Bytes tlv(uint32_t tag, const Bytes& value);
Bytes tlv(uint32_t tag, const std::string& text);

// DER pieces.
Bytes oid(const std::string& dotted);
Bytes integer(int64_t value);
Bytes seq(std::initializer_list<Bytes> items);
Bytes set(std::initializer_list<Bytes> items);

// DER SubjectPublicKeyInfo of a key; the encoded public key (an EC point).
Bytes spki(EVP_PKEY* key);
Bytes encodedPublicKey(EVP_PKEY* key);

// An LDSSecurityObject with the entries in the order given (duplicates kept).
Bytes ldsSecurityObject(const std::string& hashOid, const std::vector<std::pair<int64_t, Bytes>>& entries);

// DG1 holding the MRZ in 5F1F.
Bytes dg1(const std::string& mrz);

}  // namespace filetest
