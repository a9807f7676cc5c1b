// Photos the program shows that come from outside it: the chip result
// document's face (the chip library's own JPEG of what it decoded) and the
// outside eID reader's photo. None is decoded in the program's process: a
// photo whose JPEG headers stay inside bounds (picture size, scans, frame
// kind) is decoded by the picture sandbox's helper program
// (picture_sandbox/picture_process.h) under the helper's own limits (1 s of
// processor time, 256 MB, its system-call filter) and the photo's wall-clock
// allowance (kPhotoWallClockMs from its start to its answer); past them it
// is killed and reaped, and nothing decodes after. Otherwise the photo is
// none and the placeholder shows.
//
// The GUI thread never waits for a photo: TPhotoLoader starts, watches and
// reaps the helper on a worker thread of the photo's own and hands the
// picture back through the event loop; a photo dropped before it came has
// its helper killed at once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "app/clients/main_thread_post.h"
#include "picture_sandbox/decoded_picture.h"
#include "picture_sandbox/picture_protocol.h"

namespace velmora {

// The wall-clock time a photo's helper may take, from its start to its
// answer read. The helper's work is bounded by its own limits whatever the
// wall clock says (1 s of processor time, sorvane::kPictureHelperCpuSeconds);
// this bounds only how long it may wait for a processor. A large eID photo
// (1448 x 1448 in 32 scans) needs about a tenth of a second of processor
// time; on a kiosk PC whose processor is shared with eight busy programs it
// gets a ninth of it and takes over a second, so the 1 s of wall-clock time
// a chip's picture is given (sorvane::kPictureWallClockMs) would drop it
// there. Five seconds leaves it room several times over, and the GUI waits
// for none of it: the verdict is shown already, and a newer document drops
// the photo at once.
inline constexpr int kPhotoWallClockMs = 5000;

struct TPhotoBounds {
    uint64_t maxPixels = 0;    // width x height
    int maxScans = 1;          // SOS segments: 1 for a baseline picture
    bool progressive = false;  // progressive frames allowed
    int waitMs = 0;            // from the helper's start to its answer
};

// The chip library writes its faces as baseline JPEGs of at most 2
// megapixels; a picture outside that is not the library's.
inline constexpr TPhotoBounds kChipPhotoBounds{sorvane::kMaxImagePixels, 1, false, kPhotoWallClockMs};
// An eID card's photo is a small baseline or progressive JPEG (a dozen
// scans at most).
inline constexpr TPhotoBounds kEidPhotoBounds{sorvane::kMaxImagePixels, 32, true, kPhotoWallClockMs};

// Whether the JPEG's headers stay inside the bounds; a reason when not.
// Reads the markers only, as a decoder walks them (RST0..7 and TEM carry no
// length, FF 00 between markers and fill bytes FF are stepped over): linear
// in the bytes, nothing decoded. The cheap first refusal; the helper's own
// limits stand behind it.
bool jpegWithinBounds(const QByteArray& jpeg, const TPhotoBounds& bounds, std::string* why = nullptr);

// The JPEG decoded by the picture helper when its headers stay inside the
// bounds; a null picture when they do not, when it does not decode, when
// it has more pixels than the bounds allow, when the helper takes longer
// than bounds.waitMs or when cancelFd (an eventfd; -1 for none) is written
// to first, which kills the helper at once. Waits for the helper: never on
// the GUI thread (see TPhotoLoader). A helper that cannot be started is said
// on the console.
QImage decodeBoundedJpeg(const QByteArray& jpeg, const TPhotoBounds& bounds, int cancelFd = -1);

// One photo at a time, decoded off the owner's thread. load() returns at
// once; the picture (null when it is refused or does not decode) reaches
// `shown` later on the owner's thread, from its event loop. A newer load()
// or cancel() drops the older photo: its helper is killed and reaped at
// once, and its answer (none) is never handed on. Each photo's worker
// thread ends with its helper (at the photo's limits at the latest, at
// once when the photo is dropped) and is joined on the owner's thread when
// its answer arrives, or when the loader goes.
//
// Owner's thread only (the thread that made it, with an event loop).
class TPhotoLoader {
public:
    using TShown = std::function<void(const QImage& photo)>;

    TPhotoLoader();
    // Drops the photo in flight (its helper killed) and joins every worker.
    ~TPhotoLoader();
    TPhotoLoader(const TPhotoLoader&) = delete;
    TPhotoLoader& operator=(const TPhotoLoader&) = delete;

    void load(const QByteArray& jpeg, const TPhotoBounds& bounds, TShown shown);
    void cancel();
    // A photo is on its way whose answer will be handed on.
    bool pending() const { return static_cast<bool>(fShown); }
    // Worker threads not joined yet (the photo in flight and dropped ones
    // whose answer has not been taken yet).
    std::size_t workers() const { return fWorkers.size(); }

private:
    struct TWorker {
        std::thread thread;
        int cancelFd = -1;  // an eventfd: written to when the photo is dropped
    };
    void answered(uint64_t id, const QImage& photo);
    static void drop(const TWorker& worker);
    static void join(TWorker& worker);

    uint64_t fLastId = 0;
    uint64_t fCurrent = 0;  // the photo whose answer is handed on; 0 for none
    TShown fShown;
    std::map<uint64_t, TWorker> fWorkers;
    TMainThreadPost fPost;  // closed first when the loader goes
};

}  // namespace velmora
