/*
 * Both axes share one scale factor, which gives a rectangle centred on the box, and the painter
 * scales the image into it, through a flipped coordinate system when mirrored.
 */
#include "stream/picture_drawing.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

void drawPicture(QPainter& painter, const QImage& image, const QRectF& box, bool fill, bool mirror)
{
    if (image.isNull() || box.isEmpty())
        return;
    const qreal across = box.width() / image.width();
    const qreal down = box.height() / image.height();
    // An 800 × 800 box with a 1600 × 900 image gives 0.5 across and 0.89 down: filling takes 0.89
    // and overflows sideways, fitting takes 0.5 and leaves bars.
    const qreal scale = fill ? std::max(across, down) : std::min(across, down);
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    if (!mirror) {
        painter.drawImage(target, image);
        return;
    }
    painter.save();
    // Together the two steps map x to twice the centre minus x: with the centre at 100, x = 30
    // lands on 170.
    painter.translate(2 * box.center().x(), 0);
    painter.scale(-1, 1);
    painter.drawImage(target, image);
    painter.restore();
}
