// A SubjectPublicKeyInfo as a security info fills it from its elements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chip_reading/asn1/uAlgorithmIdentifier.h"
#include "chip_reading/asn1/uBrelmPubKey.h"

namespace sorvane {

struct TSubjectPublicKeyInfo {
    TAlgorithmIdentifier algoID;
    std::vector<uint8_t> keyData;

    // A key over keyData, owned by the caller; nullptr when keyData is empty.
    std::unique_ptr<TPublicKey> makePubKey() const;
};

}  // namespace sorvane
