/*
 * Paints a test picture in three stacked bands, with a moving square and a number box on top. The
 * constructor fixes the band limits and renders the zone plate once; drawBackground then fills a
 * slice of rows for a given phase, copying from that plate. drawOverlay adds the box separately,
 * and overlayRows must use the same margins as it does.
 */
#include "test_pattern.h"

#include "digit_font.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Bars at 75 % as on a broadcast test card: white, yellow, cyan, green, magenta, red, blue.
constexpr std::array<QRgb, 7> bars{0xffbfbfbf, 0xffbfbf00, 0xff00bfbf, 0xff00bf00,
                                   0xffbf00bf, 0xffbf0000, 0xff0000bf};

// Fills up to but not including `to`. The test matters when the box's left margin lies beyond a
// narrow image's right edge, where std::fill would get a reversed range.
void fillSpan(QRgb* line, int from, int to, QRgb colour)
{
    if (to > from)
        std::fill(line + from, line + to, colour);
}

QString overlayText(qint64 number, QTime time)
{
    return QStringLiteral("%1 %2")
        .arg(number, 6, 10, QLatin1Char('0'))
        .arg(time.toString(QStringLiteral("HH:mm:ss.zzz")));
}

} // namespace

TestPattern::TestPattern(QSize size)
    : size_(size), barsEnd_(size.height() * 2 / 3), rampEnd_(size.height() * 5 / 6),
      zonePlate_(size.width(), size.height() - rampEnd_, QImage::Format_RGB32)
{
    // Rings around the band's centre whose frequency grows with the distance, up to the pixel
    // grid's limit at the left and right edges.
    const double cx = (size.width() - 1) / 2.0;
    const double cy = (zonePlate_.height() - 1) / 2.0;
    // The cosine's angle k*d*d changes by 2*k*d per pixel, which reaches pi at d = cx, where
    // neighbouring pixels alternate. The max avoids dividing by zero for a width of 1.
    const double k = M_PI / (2.0 * std::max(cx, 1.0));
    for (int i = 0; i < zonePlate_.height(); ++i) {
        auto* line = reinterpret_cast<QRgb*>(zonePlate_.scanLine(i));
        const double dy = i - cy;
        for (int x = 0; x < size.width(); ++x) {
            const double dx = x - cx;
            const int grey = int(std::lround(127.5 + 127.5 * std::cos(k * (dx * dx + dy * dy))));
            line[x] = qRgb(grey, grey, grey);
        }
    }
}

int TestPattern::scale() const
{
    // 720 rows give 4; anything below 360 gives 1.
    return std::max(1, size_.height() / 180);
}

int TestPattern::overlayRows() const
{
    const int s = scale();
    // The 6 is the margin of 2 above the box plus the padding of 2 above and 2 below the text, as
    // in drawOverlay.
    return std::min(size_.height(), 6 * s + DigitFont::textHeight(s));
}

void TestPattern::drawBackground(QImage& rows, int firstRow, double phase) const
{
    const int width = size_.width();
    const int height = size_.height();
    const int barsEnd = barsEnd_;
    const int side = std::max(2, height / 5);
    // A triangle wave: phase 0 gives 0, 0.25 gives 0.5, 0.5 gives 1 and 1 gives 0 again. At
    // 1280x720 the side is 144, so phase 0.25 puts squareX at 568.
    const double triangle = 1.0 - std::abs(2.0 * phase - 1.0);
    const int squareX = int(std::lround(triangle * (width - side)));
    const int squareY = (barsEnd - side) / 2;
    const int border = std::max(1, side / 12);

    for (int i = 0; i < rows.height(); ++i) {
        const int y = firstRow + i;
        auto* line = reinterpret_cast<QRgb*>(rows.scanLine(i));
        if (y < barsEnd) {
            // Each bar starts where the one before ended, so rounding leaves no gap: at width 1280
            // the first two end at 182 and 365, the last at 1280.
            for (int bar = 0; bar < int(bars.size()); ++bar)
                fillSpan(line, width * bar / int(bars.size()), width * (bar + 1) / int(bars.size()),
                         bars[bar]);
        } else if (y >= rampEnd_) {
            std::copy_n(reinterpret_cast<const QRgb*>(zonePlate_.constScanLine(y - rampEnd_)),
                        width, line);
        } else {
            for (int x = 0; x < width; ++x) {
                const int grey = width > 1 ? x * 255 / (width - 1) : 0;
                line[x] = qRgb(grey, grey, grey);
            }
        }
        if (y >= squareY && y < squareY + side) {
            const bool edge = y < squareY + border || y >= squareY + side - border;
            fillSpan(line, squareX, squareX + side, 0xffffffff);
            if (!edge)
                fillSpan(line, squareX + border, squareX + side - border, 0xff101010);
        }
    }
}

void TestPattern::drawOverlay(QImage& image, qint64 number, QTime time) const
{
    const int s = scale();
    const int pad = 2 * s;
    const QString text = overlayText(number, time);
    const int boxWidth = DigitFont::textWidth(text.size(), s) + 2 * pad;
    const int boxHeight = DigitFont::textHeight(s) + 2 * pad;
    const int boxEnd = std::min(image.height(), pad + boxHeight);
    for (int y = pad; y < boxEnd; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        fillSpan(line, pad, std::min(image.width(), pad + boxWidth), 0xff202020);
    }
    // The box's margin plus its padding: 16 pixels from the corner at 720 rows.
    DigitFont::draw(image, QPoint(2 * pad, 2 * pad), text, s, 0xffffffff);
}
