/*
 * Turns a shape's alpha channel into a blurred silhouette filled with one colour. The alpha is
 * copied into a canvas with a margin of the given radius, blurred in place along rows and columns,
 * strengthened, and finally used as a mask over the solid colour.
 */
#include "widgets/soft_shadow.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// One pass of a running-sum box blur over `count` values `stride` apart.
void blurLine(uchar* values, int count, int stride, int radius, std::vector<int>& scratch)
{
    scratch.assign(size_t(count), 0);
    const int window = 2 * radius + 1;
    int sum = 0;
    // The loop starts before the line so that the sum is already filled at index 0. Values outside
    // the line count as zero: with radius 1, 0 0 9 0 0 becomes 0 3 3 3 0. Results wait in scratch
    // because the sum must still subtract the original values.
    for (int i = -radius - 1; i < count + radius; ++i) {
        const int in = i + radius;
        const int out = i - radius - 1;
        if (in >= 0 && in < count)
            sum += values[in * stride];
        if (out >= 0 && out < count)
            sum -= values[out * stride];
        if (i >= 0 && i < count)
            scratch[size_t(i)] = sum / window;
    }
    for (int i = 0; i < count; ++i)
        values[i * stride] = uchar(scratch[size_t(i)]);
}

} // namespace

QImage softShadow(const QImage& shape, int radius, const QColor& colour)
{
    const int width = shape.width() + 2 * radius;
    const int height = shape.height() + 2 * radius;
    QImage alpha(width, height, QImage::Format_Alpha8);
    alpha.fill(0);
    const QImage source = shape.convertToFormat(QImage::Format_Alpha8);
    for (int y = 0; y < source.height(); ++y)
        std::copy_n(source.constScanLine(y), source.width(), alpha.scanLine(y + radius) + radius);

    // Three box passes each way come close to a Gaussian blur.
    std::vector<int> scratch;
    uchar* bits = alpha.bits();
    const int stride = int(alpha.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            blurLine(bits + y * stride, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x)
            blurLine(bits + x, height, stride, radius, scratch);
    }
    // Thin strokes lose most of their weight in the blur: give it back, within bounds.
    for (int y = 0; y < height; ++y) {
        // A blurred alpha of 20 becomes 80; from 64 upwards the result is capped at 255.
        uchar* line = bits + y * stride;
        for (int x = 0; x < width; ++x)
            line[x] = uchar(std::min(255, line[x] * 4));
    }

    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(colour);
    QPainter painter(&shadow);
    // This mode keeps the colour already there and multiplies it by the alpha drawn over it.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, alpha);
    return shadow;
}
