/*
 * Derives a font for a text style by multiplying the base font's size by a fixed factor, in
 * whichever unit that font uses.
 */
#include "widgets/type_scale.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

double factor(TextStyle style)
{
    switch (style) {
    case TextStyle::title2:
        return 1.55;
    case TextStyle::title3:
        return 1.3;
    case TextStyle::body:
        return 1.0;
    case TextStyle::callout:
        return 0.95;
    case TextStyle::caption:
        return 0.85;
    case TextStyle::caption2:
        return 0.8;
    }
    return 1.0;
}

} // namespace

QFont scaledFont(TextStyle style)
{
    return scaledFont(style, QGuiApplication::font());
}

QFont scaledFont(TextStyle style, const QFont& base)
{
    QFont font = base;
    // A 10 point base gives 15.5 points for title2; a 13 pixel base gives 11 pixels for caption,
    // since pixel sizes are rounded and kept at 1 or more. A base with neither size set is
    // returned unchanged.
    const double f = factor(style);
    // Fonts are given either in points or in pixels; -1 marks the unused unit.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * f);
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * f))));
    return font;
}
