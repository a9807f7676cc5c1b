// A picture as the sandbox hands it back: RGB pixels and how the decode
// went. Shared by the decoders in the helper program, the starter that reads
// the helper's answer, and their hosts (the chip library and the program).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Pictures larger than this (width x height) are refused before any pixel
// buffer is made. A face on a document is about 480 x 640 to 1000 x 1300
// (1.3 megapixels), a signature smaller; 2 megapixels leaves room. The
// decoders' memory and time grow with it: a 4-component JPEG 2000 picture
// this size costs OpenJPEG about 40 MB and half a second, one of 16
// megapixels over 300 MB and seconds.
inline constexpr uint64_t kMaxImagePixels = 2ull * 1024 * 1024;

// An in-memory RGB picture: 3 bytes a pixel, rows top to bottom, no padding.
// An empty bitmap (0 x 0) is what a JPEG that does not decode gives.
struct TBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    bool empty() const { return width == 0 || height == 0; }
    // The pixel at (x, y) as {r, g, b}; (x, y) must lie inside.
    const uint8_t* pixel(uint32_t x, uint32_t y) const
    {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// How far a stream decoded.
enum class TImageDecodeResult {
    ok,          // decoded cleanly
    damaged,     // decoded, but the decoder stepped over corrupt or missing data
    failed,      // not decoded: broken, unsupported or too large
    skipped,     // not decoded: the read's time limit had passed
    stopped,     // not decoded: the decoder crashed, hit a limit or answered nonsense (error says which)
    overBudget,  // not decoded: over the pictures, pixels or time a data group or read may spend
};

struct TDecodedImage {
    TImageDecodeResult result = TImageDecodeResult::failed;
    TBitmap bitmap;     // empty unless decoded
    std::string error;  // the decoder's reason when it failed
    // The decoder failed because an allocation failed (the allocator said
    // so, not the decoder's text).
    bool outOfMemory = false;
    // Set when the helper could not be started (stopped): why, in the
    // system's words alone ("No such file or directory", "no pipe"), for a
    // host that says it in a sentence of its own; error says it whole.
    std::optional<std::string> notStarted;
};

// The error text of a decode that ran out of memory.
inline constexpr std::string_view kOutOfMemoryText = "out of memory";

}  // namespace sorvane
