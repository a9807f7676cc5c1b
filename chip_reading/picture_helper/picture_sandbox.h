// The picture helper's life: the limits and the system-call filter it puts
// on itself before it reads a byte, the request read from its standard
// input, one decode, the answer written to its standard output.
#pragma once

#include <cstdint>
#include <span>

#include "chip_reading/image/image_codecs.h"
#include "chip_reading/image/picture_protocol.h"

namespace sorvane {

using TPictureDecodeFunction = TDecodedImage (*)(TPictureKind kind, std::span<const uint8_t> data);

// Runs the helper around decode; returns the process's exit status (0 when
// it answered). argv[1], when given, is the process id of the thread that
// started it: a helper whose starter is already gone ends at once.
int runPictureHelper(TPictureDecodeFunction decode, int argc, char** argv);

}  // namespace sorvane
