/*
 * Names the protocol "BAC" and returns the key MRZ text's bytes, copied anew on each call.
 */
#include "chip_reading/access/uBACKeySpec.h"

namespace sorvane {

std::string TBacKeySpec::getAlgo() const
{
    return "BAC";
}

TAccessKey TBacKeySpec::getKey() const
{
    return TAccessKey(fKMRZ.begin(), fKMRZ.end());
}

}  // namespace sorvane
