#include "chip_reading/access/uBACKeySource.h"

namespace sorvane {

std::string TBacKeySource::getAlgo() const
{
    return "BAC";
}

TAccessKey TBacKeySource::getKey() const
{
    return TAccessKey(fKMRZ.begin(), fKMRZ.end());
}

}  // namespace sorvane
