#pragma once

#include "popover/grid_view.h"

#include <QSize>

#include <algorithm>
#include <cmath>

// The view widths that make the popup's views fill another box (a camera's own window, a whole
// screen) as far as the picture's aspect allows, the picture centred. Pure functions: any thread.
namespace PictureFit {

// The SingleView width whose picture box (SingleView::pictureBox) is as large as fits `area`
// for pictures of `aspect` (width ÷ height).
inline double singleViewWidth(QSize area, double aspect)
{
    const double a = std::isfinite(aspect) ? std::max(aspect, 0.2) : 0.2;
    const double width = area.width();
    const double height = area.height();
    // Up to a 4:5 picture the box is the view's width; taller ones are 1.25 × the width high.
    if (a >= 0.8)
        return std::max(1.0, std::floor(std::min(width, height * a)));
    return std::max(1.0, std::floor(std::min(height / 1.25, width / (1.25 * a))));
}

// The widest grid of `count` tiles whose layout fits `area`.
inline double gridWidth(QSize area, qsizetype count, double gap)
{
    double width = area.width();
    const int height = GridView::layout(count, width, gap).size.height();
    if (height > area.height() && height > 0)
        width = std::floor(width * area.height() / height);
    while (width > 1 && GridView::layout(count, width, gap).size.height() > area.height())
        width -= 1;
    return std::max(1.0, width);
}

} // namespace PictureFit
