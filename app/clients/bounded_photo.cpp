#include "app/clients/bounded_photo.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <span>
#include <utility>

#include "picture_sandbox/picture_process.h"
#include "platform/console.h"
#include "platform/export_guard.h"

namespace velmora {

namespace {

bool refuse(std::string* why, const char* reason)
{
    if (why) *why = reason;
    return false;
}

}  // namespace

bool jpegWithinBounds(const QByteArray& jpeg, const TPhotoBounds& bounds, std::string* why)
{
    const auto* d = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const std::size_t n = static_cast<std::size_t>(jpeg.size());
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return refuse(why, "no JPEG picture");
    std::size_t pos = 2;
    int scans = 0;
    bool frame = false;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return refuse(why, "JPEG markers out of place");
        const unsigned marker = d[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x00) {
            // No marker: the decoder discards FF 00 between markers and
            // looks on; read as a marker with a length it would hide what
            // the decoder reads next.
            pos += 2;
            continue;
        }
        if (marker == 0xD9) break;  // EOI
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            // RST0..7 and TEM stand alone: no length follows them.
            pos += 2;
            continue;
        }
        if (marker == 0xD8) return refuse(why, "JPEG starts a second picture");
        const std::size_t length = std::size_t{d[pos + 2]} << 8 | d[pos + 3];
        if (length < 2 || pos + 2 + length > n) return refuse(why, "JPEG segment runs past the data");
        const unsigned char* body = d + pos + 4;
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (frame) return refuse(why, "JPEG holds more than one frame");
            frame = true;
            const bool baseline = marker == 0xC0 || marker == 0xC1;
            if (!baseline && !(bounds.progressive && marker == 0xC2))
                return refuse(why, "JPEG frame kind not shown");
            if (length < 8) return refuse(why, "JPEG frame header cut short");
            const uint64_t height = uint64_t{body[1]} << 8 | body[2];
            const uint64_t width = uint64_t{body[3]} << 8 | body[4];
            if (width == 0 || height == 0 || width * height > bounds.maxPixels)
                return refuse(why, "JPEG picture size out of bounds");
        }
        pos += 2 + length;
        if (marker == 0xDA) {  // SOS, then entropy-coded data up to the next marker
            if (!frame) return refuse(why, "JPEG scan before its frame");
            if (++scans > bounds.maxScans) return refuse(why, "JPEG has too many scans");
            while (pos + 1 < n &&
                   !(d[pos] == 0xFF && d[pos + 1] != 0x00 && (d[pos + 1] < 0xD0 || d[pos + 1] > 0xD7)))
                ++pos;
        }
    }
    if (!frame || scans == 0) return refuse(why, "JPEG holds no picture");
    return true;
}

QImage decodeBoundedJpeg(const QByteArray& jpeg, const TPhotoBounds& bounds, int cancelFd)
{
    if (!jpegWithinBounds(jpeg, bounds)) return {};
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(jpeg.constData()),
                                         static_cast<std::size_t>(jpeg.size()));
    const sorvane::TDecodedImage decoded = sorvane::decodeCancellableInPictureHelper(
        sorvane::TPictureKind::jpeg, bytes,
        std::chrono::steady_clock::now() + std::chrono::milliseconds(bounds.waitMs), bounds.maxPixels,
        cancelFd);
    if (decoded.notStarted) {
        // Else every photo is the placeholder and nothing says why.
        plat::consoleLine("photo not shown: the picture helper " + sorvane::pictureHelperPath() +
                          " cannot be started (" + *decoded.notStarted + ")");
        return {};
    }
    if (decoded.result != sorvane::TImageDecodeResult::ok &&
        decoded.result != sorvane::TImageDecodeResult::damaged)
        return {};
    // The format the program paints its other pictures in.
    const sorvane::TBitmap& bitmap = decoded.bitmap;
    // A view of the helper's rows; the conversion makes the picture's own copy.
    return QImage(bitmap.pixels.data(), static_cast<int>(bitmap.width), static_cast<int>(bitmap.height),
                  static_cast<qsizetype>(bitmap.width) * 3, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

TPhotoLoader::TPhotoLoader() = default;

TPhotoLoader::~TPhotoLoader()
{
    // Answers still on their way are dropped with the hand-over; every
    // helper is killed at once, so each worker ends without waiting for its
    // helper's limits.
    fPost.close();
    for (const auto& [id, worker] : fWorkers) drop(worker);
    for (auto& [id, worker] : fWorkers) join(worker);
}

void TPhotoLoader::load(const QByteArray& jpeg, const TPhotoBounds& bounds, TShown shown)
{
    cancel();
    const uint64_t id = ++fLastId;
    // Joined when its answer arrives: a worker never outlives its photo by
    // more than the hand-over.
    try {
        TWorker& worker = fWorkers[id];
        // Without one (out of descriptors) a dropped photo still ends at
        // its helper's limits.
        worker.cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        worker.thread = std::thread([this, id, jpeg, bounds, cancelFd = worker.cancelFd] {
            // Nothing may leave a thread's top frame; a decode that failed
            // answers none.
            QImage photo;
            try {
                photo = decodeBoundedJpeg(jpeg, bounds, cancelFd);
            } catch (...) {
                plat::reportCaughtException("photo decode");
            }
            try {
                fPost.post([this, id, photo = std::move(photo)] { answered(id, photo); });
            } catch (...) {
                // Joined when the loader goes.
                plat::reportCaughtException("photo answer");
            }
        });
    } catch (...) {
        // No thread to be had: the placeholder stays.
        if (auto it = fWorkers.find(id); it != fWorkers.end()) {
            join(it->second);
            fWorkers.erase(it);
        }
        plat::reportCaughtException("photo worker start");
        return;
    }
    fCurrent = id;
    fShown = std::move(shown);
}

void TPhotoLoader::cancel()
{
    if (auto it = fWorkers.find(fCurrent); it != fWorkers.end()) drop(it->second);
    fCurrent = 0;
    fShown = nullptr;
}

void TPhotoLoader::answered(uint64_t id, const QImage& photo)
{
    if (auto it = fWorkers.find(id); it != fWorkers.end()) {
        join(it->second);  // it has posted: only its return is left
        fWorkers.erase(it);
    }
    if (id != fCurrent) return;  // a photo a newer one replaced
    TShown shown = std::move(fShown);
    cancel();
    if (shown) shown(photo);
}

void TPhotoLoader::drop(const TWorker& worker)
{
    if (worker.cancelFd < 0) return;
    const uint64_t one = 1;
    // Fails only when the count would overflow: it is readable already.
    (void)!write(worker.cancelFd, &one, sizeof one);
}

void TPhotoLoader::join(TWorker& worker)
{
    if (worker.thread.joinable()) worker.thread.join();
    if (worker.cancelFd >= 0) close(worker.cancelFd);
    worker.cancelFd = -1;
}

}  // namespace velmora
