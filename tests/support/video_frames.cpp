#include "support/video_frames.h"

#include <QtGlobal>

#include <array>
#include <cmath>

namespace {

struct Yuv
{
    uchar y, u, v;
};

Yuv bt601(QColor colour)
{
    const double r = colour.redF(), g = colour.greenF(), b = colour.blueF();
    const auto byte = [](double value) { return uchar(std::clamp(std::lround(value), 0L, 255L)); };
    return {byte(16 + 65.481 * r + 128.553 * g + 24.966 * b),
            byte(128 - 37.797 * r - 74.203 * g + 112.0 * b),
            byte(128 + 112.0 * r - 93.786 * g - 18.214 * b)};
}

// Every row of the plane gets `pattern` repeated over `bytes` bytes.
void fillPlane(QVideoFrame& frame, int plane, int rows, int bytes, const QByteArray& pattern)
{
    for (int row = 0; row < rows; ++row) {
        uchar* line = frame.bits(plane) + qsizetype(row) * frame.bytesPerLine(plane);
        for (int i = 0; i < bytes; ++i)
            line[i] = uchar(pattern.at(i % pattern.size()));
    }
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

} // namespace

QVideoFrame solidVideoFrame(QVideoFrameFormat::PixelFormat format, QSize size, QColor colour)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int w = size.width(), h = size.height();
    const Yuv c = bt601(colour);
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    using F = QVideoFrameFormat;
    switch (format) {
    case F::Format_YUYV:
        fillPlane(frame, 0, h, 2 * w, bytes({c.y, c.u, c.y, c.v}));
        break;
    case F::Format_UYVY:
        fillPlane(frame, 0, h, 2 * w, bytes({c.u, c.y, c.v, c.y}));
        break;
    case F::Format_NV12:
    case F::Format_NV21:
        fillPlane(frame, 0, h, w, bytes({c.y}));
        fillPlane(frame, 1, (h + 1) / 2, 2 * ((w + 1) / 2),
                  format == F::Format_NV12 ? bytes({c.u, c.v}) : bytes({c.v, c.u}));
        break;
    case F::Format_YUV420P:
    case F::Format_YV12: {
        const int rows = (h + 1) / 2;
        fillPlane(frame, 0, h, w, bytes({c.y}));
        fillPlane(frame, 1, rows, (w + 1) / 2, bytes({format == F::Format_YV12 ? c.v : c.u}));
        fillPlane(frame, 2, rows, (w + 1) / 2, bytes({format == F::Format_YV12 ? c.u : c.v}));
        break;
    }
    case F::Format_Y8: // grey at full range
        fillPlane(frame, 0, h, w, bytes({qGray(colour.rgb())}));
        break;
    case F::Format_BGRA8888:
    case F::Format_BGRX8888:
        fillPlane(frame, 0, h, 4 * w, bytes({b, g, r, 255}));
        break;
    case F::Format_ARGB8888:
    case F::Format_XRGB8888:
        fillPlane(frame, 0, h, 4 * w, bytes({255, r, g, b}));
        break;
    case F::Format_RGBA8888:
    case F::Format_RGBX8888:
        fillPlane(frame, 0, h, 4 * w, bytes({r, g, b, 255}));
        break;
    case F::Format_ABGR8888:
    case F::Format_XBGR8888:
        fillPlane(frame, 0, h, 4 * w, bytes({255, b, g, r}));
        break;
    default:
        frame.unmap();
        return {};
    }
    frame.unmap();
    return frame;
}
