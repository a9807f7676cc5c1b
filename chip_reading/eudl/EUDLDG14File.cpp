/*
 * Creates DG14 as an ICAO DG14 file under TICAODG14File's own tag, with all parsing inherited.
 */
#include "chip_reading/eudl/EUDLDG14File.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TEUDLDG14File> TEUDLDG14File::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLDG14File>(std::move(data));
}

TEUDLDG14File::TEUDLDG14File(TLDSCreateKey key, TTLVByteArray data)
    : TICAODG14File(key, {TICAODG14File::kTag}, std::move(data))
{
}

}  // namespace sorvane
