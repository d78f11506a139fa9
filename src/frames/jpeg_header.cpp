#include "frames/jpeg_header.h"

#include <cstdint>
#include <optional>

namespace {

constexpr uint16_t orientationTag = 0x0112;
constexpr uint16_t typeShort = 3;
constexpr uint16_t typeLong = 4;

// A bounds-checked view of a TIFF block in either byte order.
class TiffReader
{
public:
    explicit TiffReader(QByteArrayView bytes) : bytes_(bytes) {}

    bool setByteOrder()
    {
        if (bytes_.size() < 8) {
            return false;
        }
        if (bytes_[0] == 'I' && bytes_[1] == 'I') {
            bigEndian_ = false;
        } else if (bytes_[0] == 'M' && bytes_[1] == 'M') {
            bigEndian_ = true;
        } else {
            return false;
        }
        return u16(2).value_or(0) == 42;
    }

    std::optional<uint16_t> u16(int64_t at) const
    {
        if (at < 0 || at + 2 > bytes_.size()) {
            return std::nullopt;
        }
        const uint16_t a = byte(at), b = byte(at + 1);
        return bigEndian_ ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
    }

    std::optional<uint32_t> u32(int64_t at) const
    {
        const auto first = u16(at), second = u16(at + 2);
        if (!first || !second) {
            return std::nullopt;
        }
        return bigEndian_ ? uint32_t(*first) << 16 | *second : uint32_t(*second) << 16 | *first;
    }

private:
    uint8_t byte(int64_t at) const { return static_cast<uint8_t>(bytes_[at]); }

    QByteArrayView bytes_;
    bool bigEndian_ = false;
};

// The orientation in IFD0 of a TIFF block, or 0 when it has none that makes sense.
int tiffOrientation(QByteArrayView tiff)
{
    TiffReader reader(tiff);
    if (!reader.setByteOrder()) {
        return 0;
    }
    const auto ifd = reader.u32(4);
    const auto count = ifd ? reader.u16(*ifd) : std::nullopt;
    if (!count) {
        return 0;
    }
    for (int64_t entry = int64_t(*ifd) + 2, i = 0; i < *count; ++i, entry += 12) {
        const auto tag = reader.u16(entry);
        if (!tag) {
            return 0;
        }
        if (*tag != orientationTag) {
            continue;
        }
        const auto type = reader.u16(entry + 2);
        const auto values = reader.u32(entry + 4);
        if (!type || !values || *values < 1) {
            return 0;
        }
        // The value sits left-aligned in the 4-byte field.
        std::optional<uint32_t> value;
        if (*type == typeShort) {
            value = reader.u16(entry + 8);
        } else if (*type == typeLong) {
            value = reader.u32(entry + 8);
        }
        return value && *value >= 1 && *value <= 8 ? int(*value) : 0;
    }
    return 0;
}

} // namespace

JpegHeader readJpegHeader(QByteArrayView jpeg)
{
    JpegHeader header;
    const auto byte = [&](qsizetype at) { return static_cast<uint8_t>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) {
        return header;
    }
    bool progressive = false, orientationFound = false;
    int frameComponents = 0;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (byte(pos) != 0xFF) {
            return header;
        }
        const uint8_t marker = byte(pos + 1);
        if (marker == 0xFF) { // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == 0xD9) {
            return header;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            pos += 2;
            continue;
        }
        const qsizetype length = byte(pos + 2) << 8 | byte(pos + 3);
        if (length < 2 || pos + 2 + length > jpeg.size()) {
            return header;
        }
        const QByteArrayView payload = jpeg.sliced(pos + 4, length - 2);
        const auto payloadByte = [&](qsizetype at) {
            return at < payload.size() ? static_cast<uint8_t>(payload[at]) : 0;
        };
        static constexpr char exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
        const QByteArrayView exifId(exifHeader, sizeof exifHeader);
        if (marker == 0xDA) {
            // Metadata only counts before the first scan, which tells whether more follow.
            header.singleScan = !progressive && payloadByte(0) == frameComponents;
            return header;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) { // start of frame; C4, C8 and CC are other segments
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            frameComponents = payloadByte(5);
        } else if (marker == 0xE1 && !orientationFound && payload.startsWith(exifId)) {
            if (const int orientation = tiffOrientation(payload.sliced(exifId.size()))) {
                header.orientation = orientation;
                orientationFound = true;
            }
        }
        pos += 2 + length;
    }
    return header;
}
