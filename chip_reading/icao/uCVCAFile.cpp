/*
 * Creates EF.CVCA under outer tag 0x42; readContents does nothing, so only the stored bytes are
 * kept.
 */
#include "chip_reading/icao/uCVCAFile.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TCVCAFile> TCVCAFile::Create(TTLVByteArray data)
{
    return createLDSFile<TCVCAFile>(std::move(data));
}

TCVCAFile::TCVCAFile(TLDSCreateKey key, TTLVByteArray data) : TTagLDSFile(key, {kTag}, std::move(data)) {}

}  // namespace sorvane
