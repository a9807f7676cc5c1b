// What a host (the chip library, the program) and the picture helper program
// say to each other, and the limits the helper decodes under.
//
// The host starts the helper for one picture, writes a request on the
// helper's standard input (a TPictureRequest, then the picture's bytes) and
// closes it; the helper answers on its standard output (a TPictureAnswer,
// then the decoder's error text, then the pixels: RGB, 3 bytes a pixel, rows
// top to bottom) and ends. Both ends run on the same machine, so the numbers
// are in its own byte order.
#pragma once

#include <cstdint>

namespace sorvane {

// The helper's file name, in the folder of the library or program that
// starts it.
inline constexpr char kPictureHelperName[] = "sorvane-pictures";

enum class TPictureKind : uint8_t {
    jpeg = 1,
    jpeg2000 = 2,
};

inline constexpr uint32_t kPictureRequestMagic = 0x51434950;  // "PICQ"
inline constexpr uint32_t kPictureAnswerMagic = 0x41434950;   // "PICA"

struct TPictureRequest {
    uint32_t magic = kPictureRequestMagic;
    uint8_t kind = 0;  // a TPictureKind
    uint8_t reserved[3] = {};
    uint32_t size = 0;  // the picture's bytes that follow
};

// How the helper's decode went.
enum class TPictureAnswerResult : uint8_t {
    ok = 0,       // decoded cleanly
    damaged = 1,  // decoded over corrupt or missing data
    failed = 2,   // refused or broken: the error text says why
    memory = 3,   // an allocation failed: the decode needed more memory than the helper may have
    crashed = 4,  // the decoder threw (a fault of the decoder, not of the picture)
};

// The helper's exit status when the C++ runtime would end it abnormally
// (an exception through a noexcept frame, a pure virtual call): it ends at
// once, writing nothing (the filter allows no write but the answer).
inline constexpr int kPictureHelperTerminateStatus = 86;

struct TPictureAnswer {
    uint32_t magic = kPictureAnswerMagic;
    uint8_t result = 0;  // a TPictureAnswerResult
    uint8_t reserved[3] = {};
    uint32_t width = 0;  // 0 x 0 unless decoded
    uint32_t height = 0;
    uint32_t errorSize = 0;  // the error text's bytes that follow
};

// The most picture bytes one request carries: a data group is far smaller.
inline constexpr uint32_t kMaxPictureBytes = 16u * 1024 * 1024;
// The longest error text an answer carries.
inline constexpr uint32_t kMaxPictureErrorBytes = 1024;

// The helper's address space. The decoders need about 40 MB for the largest
// picture they accept (kMaxImagePixels, 4 components); a stream that talks
// the decoder into more is stopped by the limit instead.
inline constexpr uint64_t kPictureHelperMemoryBytes = 256ull * 1024 * 1024;
// The helper's processor time: SIGXCPU after the first second, SIGKILL
// after the second. It holds whatever wall-clock deadline a host gives; a
// deadline of 1 s is usually first.
inline constexpr unsigned kPictureHelperCpuSeconds = 1;
// The wall-clock time the chip library gives one picture, from the helper's
// start to its answer read; less when the read's time limit or its data
// group's budget leaves less. A face decodes in tens of milliseconds. (The
// program gives its photos longer: they wait off its GUI thread.)
inline constexpr int kPictureWallClockMs = 1000;

}  // namespace sorvane
