/*
 * Rasterises an SVG linked into the binary into a multi-size QIcon, or returns an empty icon if
 * the data does not parse.
 */
#include "ui/ProgramIcon.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

extern "C" const unsigned char sq_program_icon_svg[];
extern "C" const unsigned char sq_program_icon_svg_end[];

namespace sq {

QIcon programIcon()
{
    // fromRawData wraps the linked bytes without copying; the length is the distance between the
    // start and end symbols.
    const QByteArray svg = QByteArray::fromRawData(reinterpret_cast<const char*>(sq_program_icon_svg),
                                                   sq_program_icon_svg_end - sq_program_icon_svg);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    // Each size gets its own pixmap, so QIcon can pick the closest one rather than scale a single
    // image.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace sq
