// The starter: decoding an outside picture in the helper program
// (sorvane-pictures) rather than in the host's own process. The hosts are the
// chip library (a chip's faces and images) and the program (the photos it
// shows). The decoders are large C libraries of the platform that reach a
// picture before anyone can judge it; a fault of theirs that the header
// checks do not know about then ends the helper, not the host. The helper
// runs under an address-space, CPU-time and file-size limit and a system-call
// filter (picture_protocol.h); the starter bounds it by wall-clock time,
// kills it past that (or when the host cancels the picture) and always
// reaps it, through a pidfd (so it never signals a process id that someone
// else may have reaped).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "picture_sandbox/decoded_picture.h"
#include "picture_sandbox/picture_protocol.h"

namespace sorvane {

// Decodes one picture in a helper process started for it; returns by the
// deadline at the latest. A decode that gave pixels is ok or damaged as the
// decoder says; one the decoder refused is failed with its reason; one that
// gave more than maxPixels pixels is overBudget; a helper that could not be
// started, crashed, hit a limit, ran past the deadline, ended without an
// answer or answered nonsense is stopped, with a reason that says which; one
// that could not be started also has notStarted set to the system's reason,
// for a host that says so in words of its own. No helper process outlives
// the call, and none is left unreaped.
TDecodedImage decodeInPictureHelper(TPictureKind kind, std::span<const uint8_t> data,
                                    std::chrono::steady_clock::time_point deadline, uint64_t maxPixels);
// The same, for a host that may drop the picture before its deadline (the
// program, when a newer document comes): once cancelFd is readable (an
// eventfd written to; -1 for none; watched in the same poll, never read
// here) the helper is killed and reaped at once, or never started, and the
// picture is stopped with the reason "cancelled".
TDecodedImage decodeCancellableInPictureHelper(TPictureKind kind, std::span<const uint8_t> data,
                                               std::chrono::steady_clock::time_point deadline,
                                               uint64_t maxPixels, int cancelFd);

// The helper program started: kPictureHelperName in the folder of the file
// (libsorvane.so, velmora, or a program this code is linked into) that holds
// this code, found by its absolute path (plat::modulePathOf), unless
// setPictureHelperPath chose another.
std::string pictureHelperPath();
// Starts this program instead (for tests: a helper that misbehaves); an
// empty path goes back to the one beside the file that holds this code.
void setPictureHelperPath(std::string path);

// How many pictures this process has handed to a helper: what a read costs
// in decodes, as its tests count it.
uint64_t imageDecodeCount();

}  // namespace sorvane
