// What active authentication needs to know about the chip's key: the key
// itself and the hash and signature algorithm it is used with.
#pragma once

#include <string>

#include "chip_reading/asn1/uBrelmPubKey.h"

namespace sorvane {

class TActiveAuthParams {
public:
    TActiveAuthParams(TRawPubKey pubKey, std::string hash, std::string sign, std::string aoid);

    // "AA Params:" and the three texts, one a line (CR LF), then the key in lower-case hex.
    std::string ToString() const;

    TRawPubKey publickey;
    std::string hashAlgo;
    std::string signAlgo;
    std::string oid;
};

}  // namespace sorvane
