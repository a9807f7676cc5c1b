/*
 * Decodes EU driving licence DG12 (outer tag 0x71): one 0x82 element whose first value byte is
 * saitype and whose remaining bytes, copied unchanged, are sai.
 */
#include "chip_reading/eudl/EUDLDG12File.h"

#include <utility>

namespace sorvane {

namespace {

constexpr int32_t kTagSai = 0x82;

}  // namespace

std::unique_ptr<TEUDLDG12File> TEUDLDG12File::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLDG12File>(std::move(data));
}

TEUDLDG12File::TEUDLDG12File(TLDSCreateKey key, TTLVByteArray data) : TDataGroup(key, {0x71}, std::move(data))
{
}

void TEUDLDG12File::readContents(TTLVStream& tlvStream)
{
    const int32_t tag = tlvStream.readTag();
    if (tag != kTagSai) {
        addError(lfeUnexpectedTag, "Expecting tag %d, Got tag %d", kTagSai, tag);
        return;
    }
    const int32_t length = readLDSLength(tlvStream);
    // A positive length makes value[0] readable; a length of 1 leaves sai empty.
    if (length <= 0) {
        addError(lfeReadError, "Type length to short %d", length, 0);
        return;
    }
    const TTLVByteArray value = tlvStream.readValue();
    saitype = value[0];
    sai.assign(value.begin() + 1, value.end());
}

}  // namespace sorvane
