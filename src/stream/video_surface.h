#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>

class QPainter;

// A picture that a pipeline draws itself rather than handing over decoded frames: a media
// player, a local camera's capture session. The views paint it through this interface, so they
// never see the media library behind it, and any view (the popup, the settings preview) can
// show it.
//
// Ownership: the pipeline that publishes a surface owns it; the controller withdraws it (the
// published pointer turns null, with its change signal) before the pipeline is destroyed.
// Threads: GUI thread only; pictureChanged is emitted there.
class VideoSurface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a picture is there to paint.
    virtual bool hasPicture() const = 0;
    // Draws the newest picture centred in `box`: covering it (`fill`) or inside it, flipped left
    // to right when `mirror` is set. The painter's clip cuts off what overflows.
    virtual void paint(QPainter& painter, const QRectF& box, bool fill, bool mirror) = 0;
    // The newest picture as it was last painted (shared, not copied); null without one.
    virtual QImage currentPicture() const = 0;
    // The size the stream is meant to be shown at, aspect ratio applied; empty while unknown or
    // for surfaces that do not know it.
    virtual QSize presentationSize() const { return {}; }

Q_SIGNALS:
    // A new picture can be painted.
    void pictureChanged();
    void presentationSizeChanged(QSize size);
};
