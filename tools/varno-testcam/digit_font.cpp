/*
 * Paints text as squares of scale by scale pixels, one for each set bit of a character's glyph.
 * draw() walks the text and looks up the glyphs, and fill() clips each square, so text may hang
 * over the image's edges.
 */
#include "digit_font.h"

#include <array>
#include <cstdint>

namespace {

// One row per byte, the leftmost pixel in bit 4.
using Glyph = std::array<uint8_t, DigitFont::glyphHeight>;

constexpr std::array<Glyph, 10> digits{{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
}};
constexpr Glyph colon{0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
constexpr Glyph dot{0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};

const Glyph* glyphFor(QChar c)
{
    // The table is indexed by the digit's value, so its entries must stay in order from 0 to 9.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return &digits[c.unicode() - '0'];
    if (c == QLatin1Char(':'))
        return &colon;
    if (c == QLatin1Char('.'))
        return &dot;
    return nullptr;
}

void fill(QImage& image, int x, int y, int size, QRgb colour)
{
    const int x0 = std::max(x, 0);
    const int x1 = std::min(x + size, image.width());
    const int y0 = std::max(y, 0);
    const int y1 = std::min(y + size, image.height());
    for (int row = y0; row < y1; ++row) {
        // Writes whole QRgb values, so the image must have 32 bits per pixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        // A square entirely left of the image, say x = -10 with size 4, gives x1 = -6 and x0 = 0;
        // the maximum turns that into an empty range.
        std::fill(line + x0, line + std::max(x0, x1), colour);
    }
}

} // namespace

void DigitFont::draw(QImage& image, QPoint origin, QStringView text, int scale, QRgb colour)
{
    int x = origin.x();
    for (const QChar c : text) {
        if (const Glyph* glyph = glyphFor(c)) {
            for (int row = 0; row < glyphHeight; ++row) {
                for (int column = 0; column < glyphWidth; ++column) {
                    if ((*glyph)[row] & (0x10 >> column))
                        fill(image, x + column * scale, origin.y() + row * scale, scale, colour);
                }
            }
        }
        // Outside the glyph check, so unknown characters leave a gap.
        x += advance * scale;
    }
}
