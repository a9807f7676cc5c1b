/*
 * getEncoded gathers whatever the subclass's writeObject appends into a fresh buffer.
 */
#include "chip_reading/secinfo/uLDSInfo.h"

namespace sorvane {

std::vector<uint8_t> TAbstractLDSInfo::getEncoded() const
{
    std::vector<uint8_t> stream;
    writeObject(stream);
    return stream;
}

}  // namespace sorvane
