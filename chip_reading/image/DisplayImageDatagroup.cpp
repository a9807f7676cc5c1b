/*
 * Decodes a displayed-image data group under the outer tag given at creation. readContents reads a
 * 02 01 n count and then n TDisplayImageInfo records into imageInfos. Each record is passed to
 * addImageDecodeFault with its index and type. afterCreate empties imageInfos before any reading.
 */
#include "chip_reading/image/DisplayImageDatagroup.h"

#include <stdexcept>
#include <utility>

#include "chip_reading/tlv/chip_data_error.h"

namespace sorvane {

std::unique_ptr<TDisplayImageDatagroup> TDisplayImageDatagroup::Create(int32_t dgTag, TTLVByteArray data)
{
    return createLDSFile<TDisplayImageDatagroup>(dgTag, std::move(data));
}

TDisplayImageDatagroup::TDisplayImageDatagroup(TLDSCreateKey key, int32_t dgTag, TTLVByteArray data)
    : TDataGroup(key, {dgTag}, std::move(data))
{
}

void TDisplayImageDatagroup::afterCreate()
{
    imageInfos.clear();
}

void TDisplayImageDatagroup::readContents(TTLVStream& tlvStream)
{
    if (tlvStream.readTag() != 0x02) throw EChipDataError("Expected DIDG tag count of 2");
    if (readLDSLength(tlvStream) != 1) throw EChipDataError("Expected DIDG count length of 1");
    // For example, 02 01 02 means two images follow; with 02 01 00 the loop does not run and
    // imageInfos stays empty.
    const int32_t count = tlvStream.readValue().at(0);
    try {
        // A bad display tag raises EChipDataError from the record constructor, which this catch
        // does not take, so no report is made in that case.
        for (int32_t i = 0; i < count; ++i)
            imageInfos.push_back(std::make_unique<TDisplayImageInfo>(tlvStream));
    } catch (const ETLVException&) {
        // Data cut short: the images read so far stay, and are checked.
        reportImages();
        throw;
    }
    // Runs only after every counted image has been read.
    reportImages();
}

void TDisplayImageDatagroup::reportImages()
{
    const TImagePictureGroup group;
    for (std::size_t i = 0; i < imageInfos.size(); ++i)
        addImageDecodeFault(*this, *imageInfos[i], "Displayed image", static_cast<int32_t>(i),
                            imageInfos[i]->imagetype);
}

}  // namespace sorvane
