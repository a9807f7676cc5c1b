/*
 * Decodes DG14 by handing every remaining byte of the value to decodeSecurityInfos at once.
 * afterCreate empties fsecurityInfos.
 */
#include "chip_reading/icao/ICAODG14File.h"

#include <utility>

#include "chip_reading/secinfo/uCardAccessFile.h"

namespace sorvane {

std::unique_ptr<TICAODG14File> TICAODG14File::Create(TTLVByteArray data)
{
    return createLDSFile<TICAODG14File>(std::move(data));
}

TICAODG14File::TICAODG14File(TLDSCreateKey key, TTLVByteArray data) : TDataGroup(key, {kTag}, std::move(data))
{
}

// Lets a subclass accept other outer tags while keeping this decoding.
TICAODG14File::TICAODG14File(TLDSCreateKey key, std::vector<int32_t> acceptedTags, TTLVByteArray data)
    : TDataGroup(key, std::move(acceptedTags), std::move(data))
{
}

void TICAODG14File::afterCreate()
{
    fsecurityInfos.clear();
}

void TICAODG14File::readContents(TTLVStream& tlvStream)
{
    // Reads the rest of the value raw, so the SET is parsed as a whole.
    const TTLVByteArray content = tlvStream.RawRead(tlvStream.bytesAvailable());
    fsecurityInfos = decodeSecurityInfos(content);
}

}  // namespace sorvane
