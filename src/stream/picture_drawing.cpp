#include "stream/picture_drawing.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

void drawPicture(QPainter& painter, const QImage& image, const QRectF& box, bool fill, bool mirror)
{
    if (image.isNull() || box.isEmpty())
        return;
    const qreal across = box.width() / image.width();
    const qreal down = box.height() / image.height();
    const qreal scale = fill ? std::max(across, down) : std::min(across, down);
    const QSizeF size(image.width() * scale, image.height() * scale);
    QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                  size.width(), size.height());
    // A picture at its own size lands on whole pixels. ffmpeg's pictures are a line taller than
    // the box (its heights are even: 400 × 226 in a 400 × 225 box), which centres them half a
    // pixel off; Qt's raster engine then copies such a picture line by line through its span
    // filler, which hands each paint to its worker threads and waits for them: five thread
    // switches a paint instead of none, and twice the processor time, all for a copy.
    if (size == QSizeF(image.size()))
        target.moveTopLeft(QPointF(std::round(target.left()), std::round(target.top())));
    if (!mirror) {
        painter.drawImage(target, image);
        return;
    }
    painter.save();
    painter.translate(2 * box.center().x(), 0);
    painter.scale(-1, 1);
    painter.drawImage(target, image);
    painter.restore();
}
