#include "stream/video_frame_image.h"

#include <QVideoFrame>

#include <libyuv.h>

namespace {

const libyuv::YuvConstants* yuvMatrix(const QVideoFrameFormat& format)
{
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT709:
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    default:
        return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

// Converts a mapped frame into `out`; false for a format libyuv is not used for.
bool convert(const QVideoFrame& in, QImage& out)
{
    const int width = in.width();
    const int height = in.height();
    uint8_t* const dst = out.bits();
    const int dstStride = int(out.bytesPerLine());
    const auto plane = [&](int i) { return in.bits(i); };
    const auto stride = [&](int i) { return in.bytesPerLine(i); };
    const libyuv::YuvConstants* matrix = yuvMatrix(in.surfaceFormat());

    switch (in.pixelFormat()) {
    case QVideoFrameFormat::Format_YUYV:
        return libyuv::YUY2ToARGB(plane(0), stride(0), dst, dstStride, width, height) == 0;
    case QVideoFrameFormat::Format_UYVY:
        return libyuv::UYVYToARGB(plane(0), stride(0), dst, dstStride, width, height) == 0;
    case QVideoFrameFormat::Format_NV12:
        return libyuv::NV12ToARGBMatrix(plane(0), stride(0), plane(1), stride(1), dst, dstStride,
                                        matrix, width, height) == 0;
    case QVideoFrameFormat::Format_NV21:
        return libyuv::NV21ToARGBMatrix(plane(0), stride(0), plane(1), stride(1), dst, dstStride,
                                        matrix, width, height) == 0;
    case QVideoFrameFormat::Format_YUV420P:
        return libyuv::I420ToARGBMatrix(plane(0), stride(0), plane(1), stride(1), plane(2),
                                        stride(2), dst, dstStride, matrix, width, height) == 0;
    case QVideoFrameFormat::Format_Y8: // infrared and other grey cameras, full range
        return libyuv::J400ToARGB(plane(0), stride(0), dst, dstStride, width, height) == 0;
    case QVideoFrameFormat::Format_YV12: // I420 with the chroma planes swapped
        return libyuv::I420ToARGBMatrix(plane(0), stride(0), plane(2), stride(2), plane(1),
                                        stride(1), dst, dstStride, matrix, width, height) == 0;
    // libyuv names 32-bit formats by their order in a little-endian word, Qt by byte order.
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        return libyuv::ARGBCopy(plane(0), stride(0), dst, dstStride, width, height) == 0;
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
        return libyuv::BGRAToARGB(plane(0), stride(0), dst, dstStride, width, height) == 0;
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return libyuv::ABGRToARGB(plane(0), stride(0), dst, dstStride, width, height) == 0;
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
        return libyuv::RGBAToARGB(plane(0), stride(0), dst, dstStride, width, height) == 0;
    default:
        return false;
    }
}

} // namespace

QImage imageFromVideoFrame(const QVideoFrame& frame)
{
    QVideoFrame mapped = frame; // shares the buffer
    if (!mapped.isValid() || mapped.width() < 1 || mapped.height() < 1 ||
        !mapped.map(QVideoFrame::ReadOnly))
        return {};
    QImage image(mapped.size(), QImage::Format_RGB32);
    const bool converted = !image.isNull() && convert(mapped, image);
    mapped.unmap();
    if (converted)
        return image;
    // Rare formats (10-bit, 16-bit grey, AYUV): Qt's conversion, then one cheap step to the paint
    // format. Slower, and it may want a graphics context of its own.
    return frame.toImage().convertToFormat(QImage::Format_RGB32);
}
