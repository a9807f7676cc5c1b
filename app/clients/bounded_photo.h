// Photos the program shows that come from outside it: the chip result
// document's face (the chip library's own JPEG of what it decoded) and the
// outside eID reader's photo. None is decoded in the program's process: a
// photo whose JPEG headers stay inside bounds (picture size, scans, frame
// kind) is decoded by the picture sandbox's helper program
// (picture_sandbox/picture_process.h), which the calling thread waits for
// at most bounds.waitMs; at that bound the helper is killed and reaped, and
// nothing decodes after. Otherwise the caller gets a null picture and shows
// the placeholder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <string>

#include "picture_sandbox/decoded_picture.h"

namespace velmora {

struct TPhotoBounds {
    uint64_t maxPixels = 0;    // width x height
    int maxScans = 1;          // SOS segments: 1 for a baseline picture
    bool progressive = false;  // progressive frames allowed
    int waitMs = 0;            // how long the caller waits for the decode
};

// The GUI thread waits at most this long for a photo; a face decodes in
// the helper in a few milliseconds.
inline constexpr int kPhotoWaitMs = 300;
// The chip library writes its faces as baseline JPEGs of at most 2
// megapixels; a picture outside that is not the library's.
inline constexpr TPhotoBounds kChipPhotoBounds{sorvane::kMaxImagePixels, 1, false, kPhotoWaitMs};
// An eID card's photo is a small baseline or progressive JPEG (a dozen
// scans at most).
inline constexpr TPhotoBounds kEidPhotoBounds{sorvane::kMaxImagePixels, 32, true, kPhotoWaitMs};

// Whether the JPEG's headers stay inside the bounds; a reason when not.
// Reads the markers only, as a decoder walks them (RST0..7 and TEM carry no
// length): linear in the bytes, nothing decoded. The cheap first refusal;
// the helper's own limits stand behind it.
bool jpegWithinBounds(const QByteArray& jpeg, const TPhotoBounds& bounds, std::string* why = nullptr);

// The JPEG decoded by the picture helper when its headers stay inside the
// bounds; a null picture when they do not, when it does not decode, when
// it has more pixels than the bounds allow or when the helper takes longer
// than bounds.waitMs.
QImage decodeBoundedJpeg(const QByteArray& jpeg, const TPhotoBounds& bounds);

}  // namespace velmora
