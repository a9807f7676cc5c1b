/*
 * Creates ICAO DG7 as a displayed-image data group that accepts only outer tag 0x67;
 * TDisplayImageDatagroup does all the decoding.
 */
#include "chip_reading/icao/ICAODG7File.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TICAODG7File> TICAODG7File::Create(TTLVByteArray data)
{
    return createLDSFile<TICAODG7File>(std::move(data));
}

TICAODG7File::TICAODG7File(TLDSCreateKey key, TTLVByteArray data)
    : TDisplayImageDatagroup(key, kTagICAODG7, std::move(data))
{
}

}  // namespace sorvane
