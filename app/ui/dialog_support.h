// Small helpers the program's dialogs share: the dialog font and icons drawn
// from the SVG pictures compiled into the program.
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

namespace velmora {

// The dialogs' font ("Segoe UI", falling back to DejaVu Sans on Linux) at a
// height in pixels.
QFont UiFont(int pixelSize);

// An icon drawn from an SVG resource at 16 and 32 pixels (no icon-engine
// plug-in needed); an empty icon when the picture does not load.
QIcon SvgIcon(const QString& resource);

}  // namespace velmora
