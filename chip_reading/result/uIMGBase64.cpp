#include "chip_reading/result/uIMGBase64.h"

#include <openssl/evp.h>

#include <vector>

namespace sorvane {

std::string streamToBase64(std::span<const uint8_t> stream)
{
    if (stream.empty()) return {};
    // EVP_EncodeBlock writes one unbroken line (4 characters per 3 bytes and
    // a terminating zero); the line breaks are put in afterwards.
    std::vector<unsigned char> flat(4 * ((stream.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(flat.data(), stream.data(), static_cast<int>(stream.size()));
    std::string text;
    text.reserve(static_cast<std::size_t>(n) + (static_cast<std::size_t>(n) / kBase64LineLength) * 2);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && static_cast<std::size_t>(i) % kBase64LineLength == 0) text += "\r\n";
        text += static_cast<char>(flat[static_cast<std::size_t>(i)]);
    }
    return text;
}

std::string jpegToBase64(const TJPEGImage& image)
{
    return streamToBase64(image.data);
}

}  // namespace sorvane
