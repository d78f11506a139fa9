/*
 * Cuts a byte stream into header lines and picture data, whatever the chunk boundaries, and hands
 * on RGB images. feed() lets expect_ choose between takeHeader and takePictureData, and each
 * returns how many bytes it used. A stream header sets format_, a picture header prepares
 * filling_, and a full filling_ is swapped into ready_. Conversion waits until the chunk is used
 * up, and a fault ends the loop for good.
 */
#include "frames/raw_picture_reader.h"

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr QByteArrayView streamMagic = "YUV4MPEG2 ";
constexpr QByteArrayView pictureMagic = "FRAME";
// QImage's own limit on a side is far above this; no camera comes near it.
constexpr qint64 largestSide = 32767;

// Whether `header` (no newline yet) can still become a line that begins with `magic`.
bool agreesWith(QByteArrayView header, QByteArrayView magic)
{
    // Only the common length is compared: "FRA" and "FRAME x" both agree with "FRAME", "FRX" does
    // not, and an empty header agrees with anything.
    const qsizetype length = std::min(header.size(), magic.size());
    return header.first(length) == magic.first(length);
}

std::optional<qint64> number(QByteArrayView digits)
{
    // Nine digits stay below 1,000,000,000, so the sum cannot overflow. A sign is refused like any
    // other non-digit.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

const libyuv::YuvConstants* yuvConstants(ColourMatrix matrix, bool fullRange)
{
    if (matrix == ColourMatrix::bt709)
        return fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    return fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

} // namespace

ColourMatrix matrixForLines(int lines)
{
    return lines >= 720 ? ColourMatrix::bt709 : ColourMatrix::bt601;
}

RawPictureReader::RawPictureReader(PictureCallback onPicture, MatrixSource sourceMatrix)
    : onPicture_(std::move(onPicture)), sourceMatrix_(std::move(sourceMatrix))
{
}

bool RawPictureReader::midPicture() const
{
    // True straight after a picture header, before any data; false between a finished picture and
    // the next header byte.
    return fault_ == Fault::none && (!header_.isEmpty() || expect_ == Expect::pictureData);
}

RawPictureReader::Fault RawPictureReader::feed(QByteArrayView data)
{
    // Each round takes at least one byte, since even a 1 × 1 picture has three, so the loop ends.
    while (fault_ == Fault::none && !data.isEmpty()) {
        const qsizetype taken =
            expect_ == Expect::pictureData ? takePictureData(data) : takeHeader(data);
        data = data.sliced(taken);
    }
    // Three pictures completed in one chunk cost one conversion. A fault in the chunk also
    // withholds a picture completed before it.
    if (fault_ == Fault::none)
        convertReady();
    return fault_;
}

qsizetype RawPictureReader::takeHeader(QByteArrayView data)
{
    const qsizetype newline = data.indexOf('\n');
    const qsizetype length = newline < 0 ? data.size() : newline;
    // Tested before appending, so header_ never outgrows the ceiling; the newline is not counted.
    if (header_.size() + length > headerCeiling) {
        fault_ = Fault::malformed;
        return data.size();
    }
    header_.append(data.first(length));
    if (newline < 0) {
        // Foreign data fails at its first differing byte instead of being collected up to the
        // ceiling.
        if (!couldStillBeHeader())
            fault_ = Fault::malformed;
        return data.size();
    }
    // The line is a view into header_, which may be cleared only after parsing.
    fault_ = headerLine(header_);
    header_.clear();
    return newline + 1;
}

bool RawPictureReader::couldStillBeHeader() const
{
    return agreesWith(header_, streamMagic) ||
           (expect_ == Expect::pictureHeader && agreesWith(header_, pictureMagic));
}

RawPictureReader::Fault RawPictureReader::headerLine(QByteArrayView line)
{
    if (line.startsWith(streamMagic))
        return streamHeader(line.sliced(streamMagic.size()));
    // "FRAME", alone or with parameters of its own, which say nothing this reader needs.
    const bool picture = line.startsWith(pictureMagic) &&
                         (line.size() == pictureMagic.size() || line[pictureMagic.size()] == ' ');
    if (expect_ != Expect::pictureHeader || !picture)
        return Fault::malformed;
    // After a swap this is the older buffer. With an unchanged format, both have the right size
    // from the third picture on and are reused.
    if (filling_.size() != format_.pictureBytes())
        filling_.resize(format_.pictureBytes());
    filled_ = 0;
    expect_ = Expect::pictureData;
    return Fault::none;
}

RawPictureReader::Fault RawPictureReader::streamHeader(QByteArrayView parameters)
{
    qint64 width = 0;
    qint64 height = 0;
    bool fullRange = false;
    // split() returns arrays of its own, which the loop keeps alive for the views.
    for (const QByteArrayView parameter : QByteArray(parameters.toByteArray()).split(' ')) {
        if (parameter.isEmpty())
            continue;
        // "W640" gives the tag W and the value "640". Unknown tags are ignored, and a repeated
        // side overrides the earlier one.
        const char tag = parameter[0];
        const QByteArrayView value = parameter.sliced(1);
        if (tag == 'W' || tag == 'H') {
            const std::optional<qint64> side = number(value);
            if (!side || *side < 1 || *side > largestSide)
                return Fault::malformed;
            (tag == 'W' ? width : height) = *side;
        } else if (tag == 'C') {
            // 4:2:0 with the colour samples sited one way or another; other layouts are not
            // what Varno asks ffmpeg for.
            if (value != "420jpeg" && value != "420mpeg2" && value != "420paldv" && value != "420")
                return Fault::malformed;
        } else if (parameter == "XCOLORRANGE=FULL") {
            fullRange = true;
        }
    }
    if (width == 0 || height == 0)
        return Fault::malformed;
    Format format;
    format.size = QSize(int(width), int(height));
    format.fullRange = fullRange;
    format.lumaBytes = width * height;
    // Odd sides round up: 5 × 3 has 15 luma bytes and 3 × 2 = 6 per colour plane, 27 in all.
    format.chromaBytes = ((width + 1) / 2) * ((height + 1) / 2);
    // Checked before format_ changes and before any buffer is sized from it.
    if (format.pictureBytes() > pictureCeiling)
        return Fault::tooLarge;
    format_ = format;
    expect_ = Expect::pictureHeader;
    return Fault::none;
}

qsizetype RawPictureReader::takePictureData(QByteArrayView data)
{
    // Bytes beyond the picture stay in the chunk for takeHeader.
    const qsizetype taken = std::min(data.size(), filling_.size() - filled_);
    std::memcpy(filling_.data() + filled_, data.data(), size_t(taken));
    filled_ += taken;
    if (filled_ == filling_.size()) {
        std::swap(filling_, ready_);
        // Copied, because a stream header later in the same chunk may replace format_ before the
        // conversion.
        readyFormat_ = format_;
        expect_ = Expect::pictureHeader;
    }
    return taken;
}

void RawPictureReader::convertReady()
{
    if (!readyFormat_)
        return;
    // Emptied here, so a later chunk that completes no picture does not deliver this one again.
    const Format format = *std::exchange(readyFormat_, std::nullopt);
    const int width = format.size.width();
    const int height = format.size.height();
    QImage image(format.size, QImage::Format_RGB32);
    // The image could not be allocated: this picture is skipped without a fault.
    if (image.isNull())
        return;
    // Asked anew for each converted picture, so a matrix learned later applies from then on.
    std::optional<ColourMatrix> matrix;
    if (sourceMatrix_)
        matrix = sourceMatrix_();
    // The planes lie back to back; at 5 × 3, U starts at byte 15 and V at 21.
    const auto* y = reinterpret_cast<const uint8_t*>(ready_.constData());
    const uint8_t* u = y + format.lumaBytes;
    const uint8_t* v = u + format.chromaBytes;
    const int chromaStride = (width + 1) / 2;
    libyuv::I420ToARGBMatrix(
        y, width, u, chromaStride, v, chromaStride, image.bits(), int(image.bytesPerLine()),
        yuvConstants(matrix.value_or(matrixForLines(height)), format.fullRange), width, height);
    if (onPicture_)
        onPicture_(std::move(image));
}
