#pragma once

#include "stream/video_surface.h"

#include <QImage>

// A VideoSurface that shows the newest picture handed to it, painted straight from that image
// (drawPicture: one scaling pass, no copy). GUI thread only.
class PictureSurface final : public VideoSurface
{
    Q_OBJECT

public:
    using VideoSurface::VideoSurface;

    bool hasPicture() const override { return !picture_.isNull(); }
    void paint(QPainter& painter, const QRectF& box, bool fill, bool mirror) override;
    QImage currentPicture() const override { return picture_; }
    // The size of the newest picture: the surface shows pictures at their own size.
    QSize presentationSize() const override { return picture_.size(); }

    const QImage& picture() const { return picture_; }
    // Replaces the picture (the old one is released) and announces it, and a new size with it.
    void show(QImage picture);

private:
    QImage picture_;
};
