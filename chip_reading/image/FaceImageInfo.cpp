/*
 * Reads one face image of an ISO/IEC 19794-5 facial record from a stream, in this order: the fixed
 * header fields, the feature points, the image information, and then the image bytes. The number
 * of image bytes is the record length less the header size and the feature-point sizes.
 * faceImageMimeType turns the image data type into a MIME type.
 */
#include "chip_reading/image/FaceImageInfo.h"

#include <algorithm>

namespace sorvane {

namespace {

int32_t read24(TTLVStream& s)
{
    const int32_t hi = s.readByte();
    // Three big-endian bytes: for example, 01 02 03 gives 0x010203.
    return (hi << 16) | s.readInt16();
}

}  // namespace

std::string_view faceImageMimeType(int32_t imageDataType)
{
    switch (imageDataType) {
        case 0:
            return kMimeJpeg;
        case 1:
            return kMimeJpeg2000;
        default:
            return {};
    }
}

TFaceImageInfo::TFaceImageInfo(TTLVStream& data)
{
    imagetype = 0;
    recordLen = static_cast<uint32_t>(data.readInt32());
    const int32_t pointCount = data.readInt16();
    gender = data.readByte();
    eyeColor = data.readByte();
    hairColor = data.readByte();
    featureMask = read24(data);
    expression = data.readInt16();
    for (int32_t& v : poseAngle) v = data.readByte();
    for (int32_t& v : poseAngleUncertainty) v = data.readByte();
    // The count comes from the chip: points that the data does not hold are
    // not made up.
    for (int32_t i = 0; i < pointCount && data.bytesAvailable() > 0; ++i) {
        TFeaturePoint p;
        p.aType = data.readByte();
        const uint8_t code = data.readByte();
        p.majorcode = code >> 4;
        p.minorcode = code & 0x0F;
        p.x = data.readInt16();
        p.y = data.readInt16();
        // Two more bytes per point are skipped, which makes each point 8 bytes, as
        // kFeaturePointSize counts.
        data.skip(2);
        featurePoints.push_back(p);
    }
    faceImageType = data.readByte();
    imageDataType = data.readByte();
    width = data.readInt16();
    height = data.readInt16();
    colorSpace = data.readByte();
    sourceType = data.readByte();
    deviceType = data.readInt16();
    quality = data.readInt16();
    mimetype = faceImageMimeType(imageDataType);

    // This uses the declared point count, not the points actually read. Worked example: recordLen
    // 5032 with 2 points gives 5032 - 32 - 16 = 4984 image bytes.
    const int64_t size = recordLen - kFaceImageHeaderSize - kFeaturePointSize * pointCount;
    if (size > 0) {
        // Capped at what the stream still holds, so a record length beyond the data gives short
        // image bytes instead of a longer read.
        const int64_t take = std::min<int64_t>(size, data.bytesAvailable());
        imageBytes = data.RawRead(static_cast<int32_t>(take));
    }
    // imageLen is the number of bytes actually read, which can be less than the record length
    // implies.
    imageLen = static_cast<uint32_t>(imageBytes.size());
}

}  // namespace sorvane
