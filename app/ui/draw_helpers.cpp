#include "app/ui/draw_helpers.h"

#include <algorithm>

namespace velmora {

bool IsLightColor(const QColor& color)
{
    const QColor c = color.toRgb();
    // round(x) >= 128 <=> x >= 127.5 (127.5 rounds to the even 128).
    const long weighted = 299L * c.red() + 587L * c.green() + 114L * c.blue();
    return weighted >= 127500L;
}

bool IsDarkColor(const QColor& color)
{
    return !IsLightColor(color);
}

namespace {

QColor shifted(const QColor& color, int delta)
{
    const QColor c = color.toRgb();
    auto ch = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()), 255);
}

}  // namespace

QColor DarkenColor(const QColor& color, int amount)
{
    return shifted(color, -amount);
}

QColor LightenColor(const QColor& color, int amount)
{
    return shifted(color, amount);
}

QPainterPath BrelmRoundedRectPath(const QRect& r, int d)
{
    // Start angles 180, 270, 0, 90 sweeping +90 clockwise on screen; Qt
    // counts angles counter-clockwise, so the same arcs are (start, -90)
    // with the starts mirrored.
    const qreal L = r.left(), T = r.top();
    const qreal w = r.width(), h = r.height();
    QPainterPath p;
    p.arcMoveTo(QRectF(L, T, d, d), 180);
    p.arcTo(QRectF(L, T, d, d), 180, -90);
    p.arcTo(QRectF(L + w - d - 1, T, d, d), 90, -90);
    p.arcTo(QRectF(L + w - d - 1, T + h - d - 1, d, d), 0, -90);
    p.arcTo(QRectF(L, T + h - d - 1, d, d), 270, -90);
    p.closeSubpath();
    return p;
}

}  // namespace velmora
