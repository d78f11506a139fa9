/*
 * Derives the enlarged picture's place over its box from a stored zoom and centre; zooming and
 * panning both rewrite the centre, then clamp it, so area() needs no edge checks.
 */
#include "widgets/picture_zoom.h"

#include <algorithm>
#include <cmath>

QRectF PictureZoom::area(QSizeF box) const
{
    const QSizeF size = box * zoom_;
    const QPointF topLeft(box.width() / 2 - centre_.x() * size.width(),
                          box.height() / 2 - centre_.y() * size.height());
    return {topLeft, size};
}

void PictureZoom::zoomAt(double zoom, QPointF point, QSizeF box)
{
    // An empty box would mean dividing by zero below, and std::clamp would pass a NaN on into
    // zoom_.
    if (box.isEmpty() || !std::isfinite(zoom))
        return;
    // Taken before zoom_ changes, since area() reads it.
    const QRectF before = area(box);
    // The picture point under the pointer, as a share of the picture.
    const QPointF share((point.x() - before.left()) / before.width(),
                        (point.y() - before.top()) / before.height());
    zoom_ = std::clamp(zoom, minimum, maximum);
    const QSizeF size = box * zoom_;
    const QPointF topLeft(point.x() - share.x() * size.width(),
                          point.y() - share.y() * size.height());
    centre_ = QPointF((box.width() / 2 - topLeft.x()) / size.width(),
                      (box.height() / 2 - topLeft.y()) / size.height());
    keepInside();
}

void PictureZoom::pan(QPointF delta, QSizeF box)
{
    if (box.isEmpty())
        return;
    const QSizeF size = box * zoom_;
    // Subtracted because dragging right brings a point further left to the centre: at zoom 2 in a
    // box 100 wide, 20 pixels turn 0.5 into 0.4.
    centre_ -= QPointF(delta.x() / size.width(), delta.y() / size.height());
    keepInside();
}

void PictureZoom::keepInside()
{
    // Half the box, as a share of the enlarged picture, must fit on either side of the centre.
    const double half = 0.5 / zoom_;
    // Zoom 2 allows 0.25 to 0.75; zoom 1 allows only 0.5, which recentres the picture.
    centre_.setX(std::clamp(centre_.x(), half, 1.0 - half));
    centre_.setY(std::clamp(centre_.y(), half, 1.0 - half));
}

QString PictureZoom::label(double zoom)
{
    // Rounded before the whole-number test, so 1.96 gives "2×", not "2.0×".
    const double tenths = std::round(zoom * 10);
    const QString number = std::fmod(tenths, 10.0) == 0 ? QString::number(tenths / 10, 'f', 0)
                                                        : QString::number(tenths / 10, 'f', 1);
    return number + QChar(0x00D7);
}
