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

void TBrelmOutlinedText::paintEvent(QPaintEvent*)
{
    if (fCaption.isEmpty()) return;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // Centred by the metrics of the control's font ...
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(fCaption), th = fm.height();
    const QPoint origin((width() - tw) / 2, (height() - th) / 2);

    // ... while the glyphs take the point size as their em size in pixels.
    QFont pathFont = font();
    pathFont.setPixelSize(std::max(1, OutlinedTextEmPixels(font())));
    const QFontMetrics pm(pathFont);
    QPainterPath path;
    // The layout box's top-left sits at the origin; Qt places text by its
    // baseline.
    path.addText(QPointF(origin.x(), origin.y() + pm.ascent()), pathFont, fCaption);

    QColor stroke = fStrokeColor, fill = fFontColor;
    stroke.setAlpha(255);
    fill.setAlpha(255);
    if (fStrokeWidth > 0)
        p.strokePath(path, QPen(stroke, fStrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.fillPath(path, fill);
}

}  // namespace velmora
