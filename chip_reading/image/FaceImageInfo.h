// One face image of an ISO/IEC 19794-5 facial record: the image's header
// fields (gender, colours, pose, feature points, image kind and size) and
// its data.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "chip_reading/image/ImageInfo.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

// Yaw, pitch, roll.
using TFaceIntArr = std::array<int32_t, 3>;

struct TFeaturePoint {
    int32_t aType = 0;
    int32_t majorcode = 0;
    int32_t minorcode = 0;
    int32_t x = 0;
    int32_t y = 0;
};
using TFeaturePointArray = std::vector<TFeaturePoint>;

// The face image's size in bytes before its feature points.
inline constexpr int64_t kFaceImageHeaderSize = 32;
inline constexpr int64_t kFeaturePointSize = 8;

class TFaceImageInfo : public TImageInfo {
public:
    // Reads one face image from where the stream stands; all numbers are
    // big-endian and unsigned. Data that ends early leaves the missing
    // fields 0 and the image bytes short; nothing raises.
    explicit TFaceImageInfo(TTLVStream& data);

    std::string_view className() const override { return "TFaceImageInfo"; }

    int64_t recordLen = 0;
    int32_t gender = 0;
    int32_t eyeColor = 0;
    int32_t hairColor = 0;
    int32_t featureMask = 0;
    int32_t expression = 0;
    TFaceIntArr poseAngle{};
    TFaceIntArr poseAngleUncertainty{};
    TFeaturePointArray featurePoints;
    int32_t faceImageType = 0;
    int32_t imageDataType = 0;
    int32_t colorSpace = 0;
    int32_t sourceType = 0;
    int32_t deviceType = 0;
    int32_t quality = 0;
};

// MIME type of a facial record's image data type: 0 JPEG, 1 JPEG 2000, else "".
std::string_view faceImageMimeType(int32_t imageDataType);

}  // namespace sorvane
