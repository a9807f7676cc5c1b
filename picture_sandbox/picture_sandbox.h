// The picture helper's life: the limits and the system-call filter it puts
// on itself before it reads a byte, the request read from its standard
// input, one decode, the answer written to its standard output. Linked only
// into helper programs (sorvane-pictures, and the tests' misbehaving one).
#pragma once

#include <cstdint>
#include <span>

#include "picture_sandbox/decoded_picture.h"
#include "picture_sandbox/picture_protocol.h"

namespace sorvane {

using TPictureDecodeFunction = TDecodedImage (*)(TPictureKind kind, std::span<const uint8_t> data);

// Runs the helper around decode; returns the process's exit status (0 when
// it answered). argv[1], when given, is the process id of the process that
// started it: a helper whose starter is already gone ends at once. A decode
// that throws is answered as a crash of the decoder; one that failed after
// an allocation failed (the helper's allocator notes it) as out of memory.
int runPictureHelper(TPictureDecodeFunction decode, int argc, char** argv);

}  // namespace sorvane
