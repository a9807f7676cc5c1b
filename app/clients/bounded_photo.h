// Photos the program shows that come from outside it: the chip result
// document's face (the chip library's own JPEG of what it decoded) and the
// outside eID reader's photo. A photo is decoded only when its JPEG headers
// stay inside bounds (picture size, scans, frame kind), and then on a worker
// thread, never on the GUI thread, for at most a bounded time; otherwise
// the caller gets a null picture and shows the placeholder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <string>

namespace velmora {

struct TPhotoBounds {
    uint64_t maxPixels = 0;    // width x height
    int maxScans = 1;          // SOS segments: 1 for a baseline picture
    bool progressive = false;  // progressive frames allowed
    int waitMs = 0;            // how long the caller waits for the decode
};

// The chip library writes its faces as baseline JPEGs of at most 2
// megapixels; a picture outside that is not the library's.
inline constexpr TPhotoBounds kChipPhotoBounds{2ull * 1024 * 1024, 1, false, 1000};
// An eID card's photo is a small baseline or progressive JPEG (a dozen
// scans at most).
inline constexpr TPhotoBounds kEidPhotoBounds{2ull * 1024 * 1024, 32, true, 1000};

// Whether the JPEG's headers stay inside the bounds; a reason when not.
// Reads the markers only: linear in the bytes, nothing decoded.
bool jpegWithinBounds(const QByteArray& jpeg, const TPhotoBounds& bounds, std::string* why = nullptr);

// The JPEG decoded on a worker thread when its headers stay inside the
// bounds; a null picture when they do not, when it does not decode or when
// the decode takes longer than bounds.waitMs (the worker then finishes on
// its own; the bounds keep its work small).
QImage decodeBoundedJpeg(const QByteArray& jpeg, const TPhotoBounds& bounds);

}  // namespace velmora
