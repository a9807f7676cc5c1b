// Decoding a chip's picture in the helper program (sorvane-pictures) rather
// than in the library's own process. The decoders are large C libraries of
// the platform that reach a picture before passive authentication can judge
// it; a fault of theirs that the header checks do not know about then ends
// the helper, not the read. The helper runs under an address-space, CPU-time
// and file-size limit and a system-call filter (picture_protocol.h); the
// library bounds it by wall-clock time, kills it past that and always reaps
// it.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "chip_reading/image/image_codecs.h"
#include "chip_reading/image/picture_protocol.h"

namespace sorvane {

// Decodes one picture in a helper process started for it; returns by the
// deadline at the latest. A decode that gave pixels is ok or damaged as the
// decoder says; one the decoder refused is failed with its reason; one that
// gave more than maxPixels pixels is overBudget; a helper that could not be
// started, crashed, hit a limit, ran past the deadline or answered nonsense
// is stopped, with a reason that says which. No helper process outlives the
// call.
TDecodedImage decodeInPictureHelper(TPictureKind kind, std::span<const uint8_t> data,
                                    std::chrono::steady_clock::time_point deadline, uint64_t maxPixels);

// The helper program started: kPictureHelperName in the folder of the file
// (libsorvane.so, or the program the library is linked into) that holds
// this code, unless setPictureHelperPath chose another.
std::string pictureHelperPath();
// Starts this program instead (for tests: a helper that misbehaves); an
// empty path goes back to the one beside the library.
void setPictureHelperPath(std::string path);

// How many pictures this process has handed to a helper: what a read costs
// in decodes, as its tests count it.
uint64_t imageDecodeCount();

}  // namespace sorvane
