// A public key published by a chip as a DER SubjectPublicKeyInfo (DG15,
// DG13, chip-authentication infos): its algorithm and key bytes, taken by
// position from the ASN.1 element tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chip_reading/asn1/Asn1Parser.h"

namespace sorvane {

// A key's parts as the signature checks of active authentication take them.
struct TRawPubKey {
    std::string algOID;
    std::string algName;
    std::string algOPtions;
    std::vector<uint8_t> key;
    std::vector<uint8_t> raw;  // the whole DER SubjectPublicKeyInfo
};

class TPublicKey {
public:
    explicit TPublicKey(std::vector<uint8_t> data);
    ~TPublicKey();
    TPublicKey(const TPublicKey&) = delete;
    TPublicKey& operator=(const TPublicKey&) = delete;

    // Dotted OID of the AlgorithmIdentifier (path [0, 0]); "" when absent.
    std::string algOID() const;
    // Its name from the object-name table, e.g. "ecPublicKey", "rsaEncryption".
    std::string algName() const;
    std::string algOptions() const { return {}; }
    // ecPublicKey: the encoded EC point; rsaEncryption: the modulus content
    // bytes (a leading 00 kept); any other algorithm: empty.
    std::vector<uint8_t> key() const;
    TRawPubKey asRawKey() const;
    std::string ToString() const { return {}; }

private:
    TBrelmASN1Tag* fPKBlock = nullptr;  // the SubjectPublicKeyInfo element, in fParser's tree
    std::vector<uint8_t> fRaw;
    std::unique_ptr<TBrelmASN1Parser> fParser;
};

}  // namespace sorvane
