#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// How far a picture box is zoomed and which part of the enlarged picture it shows: the geometry
// of digital zoom, without widgets. The enlarged picture always covers the whole box, so no
// amount of panning shows past the picture's edge. The part on show is kept as the picture point
// at the box's centre, so a box that changes size keeps showing the same part. Points are in the
// box's own coordinates. A plain value; any thread.
class PictureZoom
{
public:
    static constexpr double minimum = 1.0;
    static constexpr double maximum = 8.0;
    // One notch of a mouse wheel (angle delta 120) zooms by this much; finer deltas by their share.
    static constexpr double wheelStep = 1.25;
    static constexpr double doubleClickZoom = 2.5;

    double zoom() const { return zoom_; }
    bool zoomed() const { return zoom_ > minimum; }

    // Where the enlarged picture lies over a box of `box` size.
    QRectF area(QSizeF box) const;

    // Zooms to `zoom` (kept within minimum and maximum) so that the picture point under `point`
    // stays there, as far as the picture's edges allow.
    void zoomAt(double zoom, QPointF point, QSizeF box);
    // Moves the enlarged picture by `delta`, stopping at its edges.
    void pan(QPointF delta, QSizeF box);
    void reset() { *this = PictureZoom(); }

    // "2×", "2.5×": one decimal, none when it is zero.
    static QString label(double zoom);

private:
    void keepInside();

    double zoom_ = minimum;
    // The picture point at the box's centre, as a share of the picture's width and height.
    QPointF centre_{0.5, 0.5};
};
