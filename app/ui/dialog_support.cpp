/*
 * Builds the dialogs' font from a list of families and makes icons by painting an SVG resource
 * onto transparent 16 and 32 pixel pixmaps.
 */
#include "app/ui/dialog_support.h"

#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QSvgRenderer>

namespace velmora {

QFont UiFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    return font;
}

QIcon SvgIcon(const QString& resource)
{
    QSvgRenderer renderer(resource);
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined, so clearing it keeps the picture's empty areas
        // see-through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting ends before the pixmap is added to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace velmora
