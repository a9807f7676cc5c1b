#include "chip_reading/asn1/uSubjectPublicKeyInfo.h"

namespace sorvane {

std::unique_ptr<TPublicKey> TSubjectPublicKeyInfo::makePubKey() const
{
    if (keyData.empty()) return nullptr;
    return std::make_unique<TPublicKey>(keyData);
}

}  // namespace sorvane
