// Drawing helpers of the program's own painted controls: the four colour
// helpers the screen states are built from, and the rounded rectangle the
// controls fill, clip and stroke.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRect>

namespace velmora {

// True when round(0.299 R + 0.587 G + 0.114 B) >= 128, in exact integer
// arithmetic (floating point puts 127.5 on the wrong side).
bool IsLightColor(const QColor& color);
bool IsDarkColor(const QColor& color);
// Each of red, green and blue minus / plus amount, clamped to 0..255; opaque.
QColor DarkenColor(const QColor& color, int amount);
QColor LightenColor(const QColor& color, int amount);

// The closed path of four quarter arcs, each in a d x d square, at the
// corners of r (the right and bottom squares end one pixel inside, as the
// pixel-inclusive rectangles of the original drawing do).
QPainterPath BrelmRoundedRectPath(const QRect& r, int d);

}  // namespace velmora
