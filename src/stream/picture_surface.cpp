#include "stream/picture_surface.h"

#include "stream/picture_drawing.h"

void PictureSurface::paint(QPainter& painter, const QRectF& box, bool fill, bool mirror)
{
    drawPicture(painter, picture_, box, fill, mirror);
}

void PictureSurface::show(QImage picture)
{
    picture_ = std::move(picture);
    Q_EMIT pictureChanged();
}
