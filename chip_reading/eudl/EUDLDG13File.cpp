/*
 * Holds DG13's content unparsed as a TPublicKey: afterCreate supplies an empty key, and
 * readContents replaces it with every byte still available in the stream.
 */
#include "chip_reading/eudl/EUDLDG13File.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TEUDLDG13File> TEUDLDG13File::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLDG13File>(std::move(data));
}

TEUDLDG13File::TEUDLDG13File(TLDSCreateKey key, TTLVByteArray data) : TDataGroup(key, {0x6F}, std::move(data))
{
}

void TEUDLDG13File::afterCreate()
{
    fPubKey = std::make_unique<TPublicKey>(TTLVByteArray{});
}

void TEUDLDG13File::readContents(TTLVStream& tlvStream)
{
    fPubKey = std::make_unique<TPublicKey>(tlvStream.RawRead(tlvStream.bytesAvailable()));
}

}  // namespace sorvane
