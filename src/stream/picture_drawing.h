#pragma once

#include <QRectF>

class QImage;
class QPainter;

// Draws `image` centred in `box` with its aspect kept: scaled to cover the box (`fill`) or to fit
// inside it, flipped about the box's centre when `mirror` is set. One scaling pass straight from
// the image, no intermediate copy; the painter's clip (or the device) cuts off what overflows.
// Shared by the views and by the video surfaces that paint their own pictures.
void drawPicture(QPainter& painter, const QImage& image, const QRectF& box, bool fill, bool mirror);
