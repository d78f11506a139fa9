/*
 * Builds JPEG bytes for tests in two ways: by compressing a painted image with TurboJPEG, or by
 * joining hand-made segments and Huffman bits. The EXIF path nests its helpers: a TIFF block goes
 * into an Exif payload, that into an APP1 segment, and that in behind the first two bytes of an
 * existing picture. The functions share no state, and the integers are written byte by byte, so
 * the host's byte order does not affect them.
 */
#include "support/jpeg_samples.h"

#include <memory>

namespace {

void appendU16(QByteArray& out, uint16_t value, bool bigEndian = true)
{
    if (bigEndian) {
        out.append(char(value >> 8)).append(char(value & 0xFF));
    } else {
        out.append(char(value & 0xFF)).append(char(value >> 8));
    }
}

void appendU32(QByteArray& out, uint32_t value, bool bigEndian)
{
    if (bigEndian) {
        appendU16(out, uint16_t(value >> 16), true);
        appendU16(out, uint16_t(value), true);
    } else {
        appendU16(out, uint16_t(value), false);
        appendU16(out, uint16_t(value >> 16), false);
    }
}

// Huffman bits, most significant first, with the 0x00 stuffed after every 0xFF byte.
class BitWriter
{
public:
    // Takes the low count bits of bits, highest first: put(0b1010, 4) adds 1, 0, 1, 0. A byte
    // reaches out_ only once eight bits have gathered.
    void put(uint32_t bits, int count)
    {
        while (count-- > 0) {
            current_ = uint8_t(current_ << 1 | ((bits >> count) & 1));
            if (++filled_ == 8) {
                flush();
            }
        }
    }

    // The padding loop ends because the eighth bit makes put() flush, which sets filled_ back to
    // 0. The bytes are moved out, so the writer is spent afterwards.
    QByteArray finish()
    {
        while (filled_ != 0) {
            put(1, 1); // pad with ones
        }
        return std::move(out_);
    }

private:
    void flush()
    {
        out_.append(char(current_));
        if (current_ == 0xFF) {
            out_.append('\0');
        }
        current_ = 0;
        filled_ = 0;
    }

    QByteArray out_;
    uint8_t current_ = 0;
    int filled_ = 0;
};

} // namespace

QByteArray encodeJpeg(const QImage& image, int subsampling, bool progressive, int quality)
{
    // On a little-endian machine RGB32 pixels lie in memory as B, G, R, unused, which is the
    // TJPF_BGRX layout named below.
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle) {
        return {};
    }
    // A null buffer makes TurboJPEG allocate the output itself, so it must be released with tjFree
    // on success and failure alike.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    const int status =
        tjCompress2(handle.get(), source.constBits(), source.width(), int(source.bytesPerLine()),
                    source.height(), TJPF_BGRX, &buffer, &size, subsampling, quality, flags);
    QByteArray jpeg;
    if (status == 0) {
        jpeg = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    }
    tjFree(buffer);
    return jpeg;
}

QByteArray jpegSegment(uint8_t marker, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(0xFF)).append(char(marker));
    // The length counts its own two bytes but not the marker: a 65-byte payload gives 67, written
    // 00 43. The field holds 16 bits, so a payload may have at most 65533 bytes.
    appendU16(out, uint16_t(payload.size() + 2));
    return out + payload;
}

QByteArray orientationTiff(int orientation, bool bigEndian, uint16_t type)
{
    QByteArray tiff(bigEndian ? "MM" : "II");
    appendU16(tiff, 42, bigEndian);
    appendU32(tiff, 8, bigEndian); // IFD0 right after the header
    appendU16(tiff, 1, bigEndian);
    appendU16(tiff, 0x0112, bigEndian);
    appendU16(tiff, type, bigEndian);
    appendU32(tiff, 1, bigEndian);
    // The value field is four bytes wide for either type; a SHORT sits in the first two and zeros
    // fill the rest.
    if (type == 4) {
        appendU32(tiff, uint32_t(orientation), bigEndian);
    } else {
        appendU16(tiff, uint16_t(orientation), bigEndian);
        appendU16(tiff, 0, bigEndian);
    }
    appendU32(tiff, 0, bigEndian); // no IFD1
    return tiff;
}

QByteArray exifPayload(const QByteArray& tiff)
{
    // The explicit size keeps both zero bytes, where a plain C string would stop at the first.
    return QByteArray("Exif\0\0", 6) + tiff;
}

QByteArray insertAfterSoi(const QByteArray& jpeg, const QByteArray& bytes)
{
    return jpeg.left(2) + bytes + jpeg.mid(2);
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation, bool bigEndian)
{
    return insertAfterSoi(jpeg,
                          jpegSegment(0xE1, exifPayload(orientationTiff(orientation, bigEndian))));
}

QByteArray flatGreyJpeg(int width, int height)
{
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1')); // table 0, all ones
    QByteArray frame;
    frame.append('\x08');
    appendU16(frame, uint16_t(height));
    appendU16(frame, uint16_t(width));
    frame.append("\x01\x01\x11\x00", 4); // one component, no subsampling, table 0
    jpeg += jpegSegment(0xC0, frame);
    // No DHT: libjpeg-turbo supplies the standard tables for pictures without one, as MJPEG
    // cameras send them.
    jpeg += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    // Each block is a DC difference of 0 (00) and an end of block (1010): four blocks fill three
    // bytes exactly, and none of them is 0xFF.
    const int64_t blocks = int64_t((width + 7) / 8) * ((height + 7) / 8);
    jpeg += QByteArray("\x28\xA2\x8A", 3).repeated(qsizetype(blocks / 4));
    BitWriter bits;
    for (int64_t i = 0; i < blocks % 4; ++i) {
        bits.put(0b00, 2);
        bits.put(0b1010, 4);
    }
    jpeg += bits.finish();
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

// Hops from segment to segment by their lengths, without looking inside. For flatGreyJpeg the
// steps are 2, 71, 84 and then 94, the result. Anything but FF where a marker is due ends the walk
// with -1.
qsizetype scanDataStart(const QByteArray& jpeg)
{
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xFF) {
        const uint8_t marker = uint8_t(jpeg[pos + 1]);
        const qsizetype length = uint8_t(jpeg[pos + 2]) << 8 | uint8_t(jpeg[pos + 3]);
        pos += 2 + length;
        if (marker == 0xDA) {
            return pos;
        }
    }
    return -1;
}
