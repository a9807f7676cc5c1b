#include "app/ui/uBrelmOutlinedText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velmora {

int OutlinedTextEmPixels(const QFont& font)
{
    if (font.pixelSize() > 0) return static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
    return static_cast<int>(std::lround(font.pointSizeF()));
}

namespace {

// What painting `path` covers: the glyphs with their outline.
QRectF inkBounds(const QPainterPath& path, const QPen& pen, int strokeWidth)
{
    QRectF ink = path.boundingRect();
    if (strokeWidth > 0) {
        QPainterPathStroker stroker(pen);
        ink = ink.united(stroker.createStroke(path).boundingRect());
    }
    return ink;
}

// The shift along one axis that brings [low, high] inside [0, size] with a
// free pixel on each side; centred when it does not fit.
qreal shiftInside(qreal low, qreal high, qreal size)
{
    const qreal margin = 1;
    if (high - low > size - 2 * margin) return (size - (high - low)) / 2 - low;
    if (low < margin) return margin - low;
    if (high > size - margin) return size - margin - high;
    return 0;
}

// How far to move glyphs covering `ink` so they lie inside `box` with a free
// pixel on every side (none when they already do); centred on an axis where
// they do not fit.
QPointF shiftInsideBox(const QRectF& ink, const QRect& box)
{
    if (ink.isEmpty()) return {};
    return {shiftInside(ink.left() - box.left(), ink.right() - box.left(), box.width()),
            shiftInside(ink.top() - box.top(), ink.bottom() - box.top(), box.height())};
}

}  // namespace

TBrelmOutlinedText::TBrelmOutlinedText(QWidget* parent) : QWidget(parent)
{
    fFontColor = palette().color(QPalette::WindowText);
    setAutoFillBackground(false);
}

void TBrelmOutlinedText::SetCaption(const QString& caption)
{
    if (caption == fCaption) return;
    fCaption = caption;
    update();
}

void TBrelmOutlinedText::SetFontColor(const QColor& color)
{
    fFontColor = color;
    update();
}

void TBrelmOutlinedText::SetStrokeWidth(int width)
{
    fStrokeWidth = width;
    update();
}

void TBrelmOutlinedText::SetStrokeColor(const QColor& color)
{
    fStrokeColor = color;
    update();
}

QPen TBrelmOutlinedText::OutlinePen() const
{
    QColor stroke = fStrokeColor;
    stroke.setAlpha(255);
    // Mitre joins would reach up to twice the stroke's half width beyond
    // sharp corners and show there as spikes; bevels stay inside the round
    // outline and cost no more to stroke than mitres.
    return QPen(stroke, fStrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
}

QPainterPath TBrelmOutlinedText::GlyphPath() const
{
    QPainterPath path;
    if (fCaption.isEmpty()) return path;
    // Centred by the metrics of the control's font ...
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(fCaption), th = fm.height();
    const QPoint origin((width() - tw) / 2, (height() - th) / 2);

    // ... while the glyphs take the point size as their em size in pixels.
    QFont pathFont = font();
    pathFont.setPixelSize(std::max(1, OutlinedTextEmPixels(font())));
    const QFontMetrics pm(pathFont);
    // The layout box's top-left sits at the origin; Qt places text by its
    // baseline.
    path.addText(QPointF(origin.x(), origin.y() + pm.ascent()), pathFont, fCaption);
    // The two fonts' metrics differ (more so with a fall-back face), so the
    // glyphs can stand out of the box: moved just inside, they show whole.
    path.translate(shiftInsideBox(inkBounds(path, OutlinePen(), fStrokeWidth), rect()));
    return path;
}

void TBrelmOutlinedText::paintEvent(QPaintEvent*)
{
    const QPainterPath path = GlyphPath();
    if (path.isEmpty()) return;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QColor fill = fFontColor;
    fill.setAlpha(255);
    if (fStrokeWidth > 0) p.strokePath(path, OutlinePen());
    p.fillPath(path, fill);
}

}  // namespace velmora
