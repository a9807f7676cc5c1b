#include "chip_reading/Authentication/uActiveAuthParams.h"

#include <utility>

#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

TActiveAuthParams::TActiveAuthParams(TRawPubKey pubKey, std::string hash, std::string sign, std::string aoid)
    : publickey(std::move(pubKey)), hashAlgo(std::move(hash)), signAlgo(std::move(sign)), oid(std::move(aoid))
{
}

std::string TActiveAuthParams::ToString() const
{
    return "AA Params:\r\n   Sign : " + signAlgo + "\r\n   Hash : " + hashAlgo + "\r\n   OID : " + oid +
           "\r\n" + hexDump(publickey.key);
}

}  // namespace sorvane
