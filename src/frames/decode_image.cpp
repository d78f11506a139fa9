#include "frames/decode_image.h"

#include "frames/jpeg_header.h"

#include <QTransform>

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr int64_t maxPixels = 100'000'000;

// A fresh decompressor for every picture: libjpeg keeps quantisation and Huffman tables from one
// picture to the next, so a reused one would decode a picture that lacks its own tables with
// those of whatever it decoded before. Making one costs well under a microsecond.
using Decompressor = std::unique_ptr<void, decltype(&tjDestroy)>;

// Longer side equal to the bound, aspect kept; never larger than the picture.
QSize boundedSize(QSize size, int bound)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= bound) {
        return size;
    }
    const auto shorter = [&](int side) {
        return std::max(1, int(std::lround(double(side) * bound / longer)));
    };
    return size.width() >= size.height() ? QSize(bound, shorter(size.height()))
                                         : QSize(shorter(size.width()), bound);
}

// libjpeg-turbo has SIMD inverse DCTs only for the 1/1, 1/2, 1/4 and 1/8 scales; the other
// eighths run in plain C, and 5/8 to 7/8 take longer than decoding at full size. So decoding
// stops at the smallest power-of-two reduction that still covers the target, and a resize does
// the rest.
tjscalingfactor dctScale(QSize size, QSize target)
{
    tjscalingfactor chosen{1, 1};
    for (int denom = 2; denom <= 8; denom *= 2) {
        const tjscalingfactor factor{1, denom};
        if (TJSCALED(size.width(), factor) < target.width() ||
            TJSCALED(size.height(), factor) < target.height()) {
            break;
        }
        chosen = factor;
    }
    return chosen;
}

// Decoding stops at libjpeg's first warning, and TurboJPEG keeps that warning's text. Bytes
// between the last scan and the EOI marker, which some webcams pad their pictures with, only
// draw a warning once all picture data is read, so that warning alone is harmless. Any other
// warning means missing or damaged data (a truncated picture would come out half grey) or header
// oddities cameras do not send, and the picture is dropped.
bool onlyTrailingPadding(tjhandle handle)
{
    return tjGetErrorCode(handle) == TJERR_WARNING &&
           QByteArrayView(tjGetErrorStr2(handle)).endsWith("extraneous bytes before marker 0xd9");
}

QImage resized(const QImage& image, QSize target)
{
    // Bilinear filtering reads every source pixel only while each axis shrinks by at most two;
    // the DCT scaling keeps it there except for pictures more than eight times the bound.
    if (image.width() > 2 * target.width() || image.height() > 2 * target.height()) {
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage out(target, QImage::Format_RGB32);
    if (out.isNull()) {
        return {};
    }
    libyuv::ARGBScale(image.constBits(), int(image.bytesPerLine()), image.width(), image.height(),
                      out.bits(), int(out.bytesPerLine()), target.width(), target.height(),
                      libyuv::kFilterBilinear);
    // libyuv's SSSE3 column filter weighs neighbours by 127/128 in all: colours lose up to two
    // levels at the top, which does not show, but Format_RGB32 needs its alpha byte at 255 rather
    // than 253. Set it back from one opaque row.
    const QByteArray opaque(target.width(), char(0xFF));
    libyuv::ARGBCopyYToAlpha(reinterpret_cast<const uint8_t*>(opaque.constData()), 0, out.bits(),
                             int(out.bytesPerLine()), target.width(), target.height());
    return out;
}

QImage upright(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

} // namespace

QImage decodeImage(QByteArrayView jpeg, std::optional<int> maxPixelSize, QSize* ownSize)
{
    const Decompressor decompressor(jpeg.isEmpty() ? nullptr : tjInitDecompress(), tjDestroy);
    tjhandle handle = decompressor.get();
    if (!handle) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    const auto length = static_cast<unsigned long>(jpeg.size());

    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes, length, &width, &height, &subsampling, &colorspace) !=
            0 ||
        width <= 0 || height <= 0 || int64_t(width) * height > maxPixels) {
        return {};
    }

    const QSize size(width, height);
    if (ownSize)
        *ownSize = size;
    const bool bounded = maxPixelSize && *maxPixelSize > 0;
    const QSize target = bounded ? boundedSize(size, *maxPixelSize) : size;
    const tjscalingfactor scale = dctScale(size, target);

    QImage image(TJSCALED(width, scale), TJSCALED(height, scale), QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    // Format_RGB32 is 0xffRRGGBB in native byte order; libjpeg-turbo fills the X byte with 0xff.
    constexpr int pixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;
    const auto decompress = [&](int flags) {
        return tjDecompress2(handle, bytes, length, image.bits(), image.width(),
                             int(image.bytesPerLine()), image.height(), pixelFormat,
                             flags | TJFLAG_LIMITSCANS) == 0;
    };
    const JpegHeader header = readJpegHeader(jpeg);
    if (!decompress(TJFLAG_STOPONWARNING)) {
        if (!onlyTrailingPadding(handle)) {
            return {};
        }
        // A picture of one scan has output every pixel before its padding is read. One of
        // several scans reads all of them, padding included, before its first pixel: decode it
        // again, now that padding is known to be its only fault.
        if (!header.singleScan && !decompress(0) && !onlyTrailingPadding(handle)) {
            return {};
        }
    }

    if (image.size() != target) {
        image = resized(image, target);
    }
    return bounded ? upright(image, header.orientation) : image;
}
