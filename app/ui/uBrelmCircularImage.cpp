#include "app/ui/uBrelmCircularImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/ui/draw_helpers.h"

namespace velmora {

TCircularImageGeometry CircularImageGeometry(QSize control, QSize picture, bool hasPicture, TCircFitType fit,
                                             int padding)
{
    const int cw = control.width(), ch = control.height();
    const int pw = picture.width(), ph = picture.height();
    TCircularImageGeometry g;
    if (!hasPicture) {
        g.destination = QRect(0, 0, cw, ch);
        return g;
    }
    QRect d, s;
    switch (fit) {
        case TCircFitType::ftFit: {
            const double scale =
                (pw > 0 && ph > 0) ? std::min(double(ch) / double(ph), double(cw) / double(pw)) : 0.0;
            const int dw = static_cast<int>(std::trunc(pw * scale));
            const int dh = static_cast<int>(std::trunc(ph * scale));
            d = QRect((cw - dw) / 2, (ch - dh) / 2, dw, dh);
            s = QRect(0, 0, pw, ph);
            break;
        }
        case TCircFitType::ftCover: {
            d = QRect(0, 0, cw, ch);
            if (cw > 0 && ch > 0) {
                const double c = std::min(double(pw) / double(cw), double(ph) / double(ch));
                const int sw = static_cast<int>(std::trunc(cw * c));
                const int sh = static_cast<int>(std::trunc(ch * c));
                s = QRect((pw - sw) / 2, (ph - sh) / 2, sw, sh);
            }
            break;
        }
        case TCircFitType::ftSquare: {
            const int side = std::min(cw, ch);
            d = QRect((cw - side) / 2, (ch - side) / 2, side, side);
            const int ps = std::min(pw, ph);
            s = QRect((pw - ps) / 2, (ph - ps) / 2, ps, ps);
            break;
        }
    }
    g.destination = d.adjusted(padding, padding, -padding, -padding);
    g.source = s;
    return g;
}

namespace {

uint32_t be32(const char* p)
{
    auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

QImage decode(const QByteArray& data, const char* format)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Qt's reader refuses images above its allocation limit (128 MiB by
    // default), so a hostile header cannot make it allocate without bound.
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace

QByteArray StripPngGamma(const QByteArray& png)
{
    static const char sig[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (png.size() < 8 + 25 || std::memcmp(png.constData(), sig, 8) != 0) return png;
    const char* d = png.constData();
    const qsizetype n = png.size();
    // IHDR is the first chunk; its colour type is the tenth data byte.
    if (be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return png;
    const int colourType = static_cast<unsigned char>(d[16 + 9]);
    if (colourType != 2 && colourType != 3 && colourType != 6) return png;

    QByteArray out(d, 8);
    qsizetype pos = 8;
    while (pos + 12 <= n) {
        const uint32_t len = be32(d + pos);
        if (len > static_cast<uint64_t>(n - pos - 12))
            return png;  // a damaged chunk: leave it to the decoder
        const qsizetype total = 12 + static_cast<qsizetype>(len);
        if (std::memcmp(d + pos + 4, "gAMA", 4) != 0) out.append(d + pos, total);
        pos += total;
    }
    out.append(d + pos, n - pos);
    return out;
}

TBrelmCircularImage::TBrelmCircularImage(QWidget* parent) : QWidget(parent)
{
    fColor = palette().color(QPalette::Window);
    // What lies beneath shows through: the control paints only its picture.
    setAutoFillBackground(false);
}

void TBrelmCircularImage::SetPngImage(const QImage& image)
{
    fPng = image;
    if (!image.isNull()) fJpeg = QImage();
    update();
}

void TBrelmCircularImage::SetJpegImage(const QImage& image)
{
    fJpeg = image;
    if (!image.isNull()) fPng = QImage();
    update();
}

bool TBrelmCircularImage::SetPngData(const QByteArray& png)
{
    const QImage image = decode(StripPngGamma(png), "png");
    SetPngImage(image);
    return !image.isNull();
}

bool TBrelmCircularImage::SetJpegData(const QByteArray& jpeg)
{
    const QImage image = decode(jpeg, "jpeg");
    SetJpegImage(image);
    return !image.isNull();
}

namespace {

QByteArray readPictureFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(qint64{TBrelmCircularImage::kMaxPictureMegabytes} << 20);
}

}  // namespace

bool TBrelmCircularImage::LoadPNG(const QString& fileName)
{
    return SetPngData(readPictureFile(fileName));
}

bool TBrelmCircularImage::LoadJPEG(const QString& fileName)
{
    return SetJpegData(readPictureFile(fileName));
}

TBrelmCircularImage::TGraphicKind TBrelmCircularImage::AsGraphic() const
{
    if (!fPng.isNull()) return TGraphicKind::Png;
    if (!fJpeg.isNull()) return TGraphicKind::Jpeg;
    return TGraphicKind::None;
}

QImage TBrelmCircularImage::Graphic() const
{
    return !fPng.isNull() ? fPng : fJpeg;
}

void TBrelmCircularImage::SetEmpty()
{
    fPng = QImage();
    fJpeg = QImage();
    update();
}

void TBrelmCircularImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Qt already works in logical pixels, so the radii are not scaled again.
    const double scale = 1.0;
    const int cw = width(), ch = height();

    if (!fTransparent) {
        QRect bg = rect();
        if (fDrawFrame) {
            const int s = fFrameWidth / 2;
            bg.adjust(s, s, -s, -s);
        }
        QColor c = fColor;
        c.setAlpha(255);
        p.fillRect(bg, c);
    }

    const QImage picture = Graphic();
    const bool hasPicture = !picture.isNull();
    const TCircularImageGeometry g =
        CircularImageGeometry(size(), picture.size(), hasPicture, fFitType, fImagePadding);
    QRect d = g.destination;
    const int e = std::max(
        1, std::min(static_cast<int>(std::lround(fEdgeRadius * scale)), std::min(d.width(), d.height())));
    const int half = fEdgeWidth / 2;
    const QRect clipRect = d.adjusted(half, half, -half, -half);
    const QPainterPath edge = BrelmRoundedRectPath(clipRect, e);

    if (hasPicture && !g.source.isEmpty() && !d.isEmpty()) {
        p.setClipPath(edge);
        p.drawImage(QRectF(d), picture, QRectF(g.source));
        p.setClipping(false);
    }
    if (fDrawEdge && hasPicture && fEdgeWidth > 0)
        p.strokePath(edge, QPen(QColor(fEdgeColor.red(), fEdgeColor.green(), fEdgeColor.blue()), fEdgeWidth,
                                Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    if (fDrawFrame && fFrameWidth > 0) {
        const int s = fFrameWidth / 2;
        const QRect r = rect().adjusted(s, s, -s, -s);
        const int t =
            std::max(1, std::min(static_cast<int>(std::lround(fFrameRadius * scale)), std::min(cw, ch)));
        p.strokePath(BrelmRoundedRectPath(r, t),
                     QPen(QColor(fFrameColor.red(), fFrameColor.green(), fFrameColor.blue()), fFrameWidth,
                          Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
}

}  // namespace velmora
