/*
 * Decodes DG15 by building fPubKey from every remaining byte of the value.
 */
#include "chip_reading/icao/ICAODG15File.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TICAODG15File> TICAODG15File::Create(TTLVByteArray data)
{
    return createLDSFile<TICAODG15File>(std::move(data));
}

TICAODG15File::TICAODG15File(TLDSCreateKey key, TTLVByteArray data) : TDataGroup(key, {kTag}, std::move(data))
{
}

void TICAODG15File::afterCreate()
{
    // Starts from a key over no bytes.
    fPubKey = std::make_unique<TPublicKey>(TTLVByteArray{});
}

void TICAODG15File::readContents(TTLVStream& tlvStream)
{
    fPubKey = std::make_unique<TPublicKey>(tlvStream.RawRead(tlvStream.bytesAvailable()));
}

}  // namespace sorvane
