#pragma once

#include <QImage>
#include <QSize>
#include <QTime>

// The camera's picture: colour bars over a grey ramp and a zone plate (fine detail, so pictures
// weigh and decode like a real camera's rather than like flat colour), a square that slides
// across and back once per loop, and in the top-left corner a box with the frame number and the
// time of day. Draws into RGB32 images. Const after construction: any thread.
class TestPattern
{
public:
    explicit TestPattern(QSize size);

    QSize size() const { return size_; }

    // Image pixel rows at the top of the picture that the number box covers, margins included.
    int overlayRows() const;

    // Draws the pattern without the box at `phase` (0 to 1, one loop) into `rows`, a full-width
    // image holding the picture's rows from `firstRow` on.
    void drawBackground(QImage& rows, int firstRow, double phase) const;

    // Draws the number box into `image`, whose first row is the picture's first row.
    void drawOverlay(QImage& image, qint64 number, QTime time) const;

private:
    int scale() const;

    QSize size_;
    int barsEnd_;
    int rampEnd_;
    QImage zonePlate_; // the rows from rampEnd_ down, drawn once
};
