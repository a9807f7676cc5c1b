#include "app/ui/uBrelmCircularImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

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
