#include "jpeg_encoder.h"

#include <QSysInfo>
#include <turbojpeg.h>

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder()
{
    if (handle_)
        tjDestroy(handle_);
}

QByteArray JpegEncoder::encode(const QImage& image, int quality)
{
    if (!handle_ || image.format() != QImage::Format_RGB32)
        return {};
    // RGB32 pixels are 0xffRRGGBB words, so their byte order follows the machine's.
    const int pixelFormat = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    QByteArray out(qsizetype(tjBufSize(image.width(), image.height(), TJSAMP_420)),
                   Qt::Uninitialized);
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    unsigned long size = static_cast<unsigned long>(out.size());
    // Writing into our own buffer (NOREALLOC) saves a copy out of TurboJPEG's.
    if (tjCompress2(handle_, image.constBits(), image.width(), int(image.bytesPerLine()),
                    image.height(), pixelFormat, &buffer, &size, TJSAMP_420, quality,
                    TJFLAG_NOREALLOC) != 0)
        return {};
    out.truncate(qsizetype(size));
    return out;
}
