/*
 * Creates EF.SOD as a TSodFileBase that accepts only outer tag 0x77; the base class does all the
 * decoding.
 */
#include "chip_reading/icao/ICAOSODFile.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TICAOSODFile> TICAOSODFile::Create(TTLVByteArray data)
{
    return createLDSFile<TICAOSODFile>(std::move(data));
}

TICAOSODFile::TICAOSODFile(TLDSCreateKey key, TTLVByteArray data) : TSodFileBase(key, {kTag}, std::move(data))
{
}

}  // namespace sorvane
