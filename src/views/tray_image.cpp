/*
 * Paints the icon anew on each call, from shapes laid out on a 64-unit grid.
 */
#include "views/tray_image.h"

#include <QPainter>
#include <QPainterPath>

#include "views/theme.h"

namespace tavrel {

QImage draw_tray_image(int size) {
    QImage img(size, size, QImage::Format_RGBA8888);
    // A new QImage starts with uninitialised pixels.
    img.fill(QColor(0, 0, 0, 0));
    QPainter p(&img);
    // At size 32 the factor is 0.5, so the 49-unit square covers 24.5 pixels.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Both ends of every shape are included: (8,8) to (56,56) is 49 pixels wide.
    QPainterPath square;
    square.addRoundedRect(QRectF(8, 8, 49, 49), 10, 10);
    p.fillPath(square, icon_square_color());
    // Without smoothing the bars keep hard edges, even at fractional scales.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor bars = icon_bar_color();
    p.fillRect(QRectF(18, 18, 29, 7), bars);
    p.fillRect(QRectF(18, 28, 29, 7), bars);
    p.fillRect(QRectF(18, 38, 21, 7), bars);
    return img;
}

}  // namespace tavrel
