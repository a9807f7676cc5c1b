/*
 * Builds a DG2 face data group. afterCreate empties faces and sets up an ISO/IEC 7816-11 decoder
 * with the face block routine. readContents then runs the decoder over the stream, moves each
 * facial record out of the decoded entries into faces, and passes every face image to
 * addImageDecodeFault. The entry list is filled by the decoder as it goes, so templates decoded
 * before a stream error are still taken and reported before that error goes on.
 */
#include "chip_reading/icao/ICAODG2File.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "chip_reading/tlv/chip_data_error.h"

namespace sorvane {

namespace {

constexpr int32_t kTagDG2 = 0x75;

}  // namespace

std::unique_ptr<TICAODG2File> TICAODG2File::Create(TTLVByteArray data)
{
    return createLDSFile<TICAODG2File>(std::move(data));
}

TICAODG2File::TICAODG2File(TLDSCreateKey key, TTLVByteArray data)
    : TDataGroup(key, {kTagDG2}, std::move(data))
{
}

TICAODG2File::TICAODG2File(TLDSCreateKey key, std::vector<int32_t> acceptedTags, TTLVByteArray data)
    : TDataGroup(key, std::move(acceptedTags), std::move(data))
{
}

void TICAODG2File::afterCreate()
{
    faces.clear();
    // A new decoder is made on each afterCreate with decodeFaceDataBlock as its block routine;
    // readContents dereferences it without a check.
    decoder = std::make_unique<TISO781611>(decodeFaceDataBlock);
}

void TICAODG2File::readContents(TTLVStream& tlvStream)
{
    TCBEFFInfoList entries;
    try {
        decoder->doDecode(tlvStream, entries);
    } catch (const ETLVException&) {
        takeFaces(entries);
        reportFaces();
        throw;
    }
    takeFaces(entries);
    reportFaces();
}

void TICAODG2File::takeFaces(TCBEFFInfoList& entries)
{
    for (auto& entry : entries) {
        // Each entry must hold a base data block; any other kind of entry raises, even after
        // earlier faces have been moved into faces.
        auto* simple = dynamic_cast<TSimpleCBEFFInfo<TBIODataBlock>*>(entry.get());
        if (!simple) throw EChipDataError("Expected Base CBEFF but got :" + std::string(entry->className()));
        // Blocks that are not TFaceInfo stay in their entry and are freed when the list is
        // cleared.
        if (dynamic_cast<TFaceInfo*>(simple->getDataBlock())) {
            std::unique_ptr<TBIODataBlock> block = simple->releaseDataBlock();
            // Ownership moves from the entry to faces; the cast is sound because the dynamic_cast
            // above matched TFaceInfo.
            faces.emplace_back(static_cast<TFaceInfo*>(block.release()));
        }
    }
    entries.clear();
}

void TICAODG2File::reportFaces()
{
    const std::vector<const TFaceImageInfo*> images = faceImages();
    const TImagePictureGroup group;
    for (std::size_t i = 0; i < images.size(); ++i)
        addImageDecodeFault(*this, *images[i], "Face image", static_cast<int32_t>(i),
                            images[i]->imageDataType);
}

std::vector<const TFaceImageInfo*> TICAODG2File::faceImages() const
{
    std::vector<const TFaceImageInfo*> list;
    for (const auto& face : faces)
        for (const auto& image : face->fFaces) list.push_back(image.get());
    return list;
}

}  // namespace sorvane
