#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QStringView>

// A 5x7 bitmap font for digits, ':' and '.', drawn by hand into an RGB32 image: no font files
// and no QGuiApplication, so the camera renders the same on every machine. Other characters
// advance without drawing. Any thread; no state.
namespace DigitFont {

inline constexpr int glyphWidth = 5;
inline constexpr int glyphHeight = 7;
inline constexpr int advance = 6; // glyph plus one column of spacing, in font pixels

// Width and height in image pixels of `length` characters at `scale` image pixels per font pixel.
inline int textWidth(qsizetype length, int scale)
{
    return length > 0 ? int(length * advance - 1) * scale : 0;
}
inline int textHeight(int scale)
{
    return glyphHeight * scale;
}

// Draws `text` with its top-left corner at `origin`, clipped to the image.
void draw(QImage& image, QPoint origin, QStringView text, int scale, QRgb colour);

} // namespace DigitFont
