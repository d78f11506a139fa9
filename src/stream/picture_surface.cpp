#include "stream/picture_surface.h"

#include "stream/picture_drawing.h"

void PictureSurface::paint(QPainter& painter, const QRectF& box, bool fill, bool mirror)
{
    drawPicture(painter, picture_, box, fill, mirror);
}

void PictureSurface::show(QImage picture)
{
    const bool resized = picture.size() != picture_.size();
    picture_ = std::move(picture);
    if (resized)
        Q_EMIT presentationSizeChanged(picture_.size());
    Q_EMIT pictureChanged();
}
