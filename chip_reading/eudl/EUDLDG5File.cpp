/*
 * Decodes DG5 in two steps. The image-type object (0x89) comes first, and its first byte picks the
 * MIME type. The signature object follows, and its bytes become sigData and, through
 * TDisplayImageInfo, dispImage. afterCreate clears dispImage. Any fault is recorded with addError,
 * and only an unknown image type ends decoding before the signature is read.
 */
#include "chip_reading/eudl/EUDLDG5File.h"

#include <utility>

namespace sorvane {

namespace {

constexpr int32_t kTagDG5 = 0x67;
constexpr int32_t kTagImageType = 0x89;

}  // namespace

std::unique_ptr<TEUDLDG5File> TEUDLDG5File::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLDG5File>(std::move(data));
}

TEUDLDG5File::TEUDLDG5File(TLDSCreateKey key, TTLVByteArray data)
    : TDataGroup(key, {kTagDG5}, std::move(data))
{
}

void TEUDLDG5File::afterCreate()
{
    dispImage.reset();
}

void TEUDLDG5File::readContents(TTLVStream& tlvStream)
{
    int32_t tag = tlvStream.readTag();
    if (tag != kTagImageType) {
        addError(lfeUnexpectedTag, "Wrong ImageType Tag: Expected %d, got %d", kTagImageType, tag);
        return;
    }
    readLDSLength(tlvStream);
    const TTLVByteArray type = tlvStream.readValue();
    // An empty type value counts as type 0, which takes the unknown-type error below.
    ImageType = type.empty() ? 0 : type[0];
    switch (ImageType) {
        case 3:
            mimeType = "image/jpeg";
            break;
        case 4:
            mimeType = "image/jp2";
            break;
        case 63:
            mimeType = "image/x-wsq";
            break;
        // Any other type, e.g. 2, ends decoding here, so mimeType, sigData and dispImage stay as
        // they were.
        default:
            addError(lfeReadError, "Unknown Image Type : %d", ImageType, 0);
            return;
    }

    tag = tlvStream.readTag();
    // A wrong signature tag is recorded, yet its object is still read as the signature.
    if (tag != kDisplayTagSignature)
        addError(lfeUnexpectedTag, "Wrong Signature Tag: Expected %d, got %d", kDisplayTagSignature, tag);
    // A zero-length signature leaves sigData and dispImage unset.
    if (readLDSLength(tlvStream) == 0) return;
    sigData = tlvStream.readValue();
    dispImage = TDisplayImageInfo::fromInfoD(ImageType, mimeType, 0, 0, sigData, "feat_img_signature");
    const TImagePictureGroup group;
    addImageDecodeFault(*this, *dispImage, "Signature image", 0, ImageType);
}

}  // namespace sorvane
