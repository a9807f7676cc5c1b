/*
 * Creates DG6 files, decoded entirely by the ICAO DG2 reader but accepting outer tag 0x75.
 */
#include "chip_reading/eudl/EUDLDG6File.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TEUDLDG6File> TEUDLDG6File::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLDG6File>(std::move(data));
}

TEUDLDG6File::TEUDLDG6File(TLDSCreateKey key, TTLVByteArray data) : TICAODG2File(key, {0x75}, std::move(data))
{
}

}  // namespace sorvane
