#include "jpeg_splice.h"

#include <cstring>

namespace {

uint8_t at(QByteArrayView bytes, qsizetype i)
{
    return static_cast<uint8_t>(bytes[i]);
}

// Walks the entropy-coded data from `layout.scanStart`, noting restart markers, up to EOI.
bool walkScan(QByteArrayView jpeg, JpegLayout& layout)
{
    const char* data = jpeg.data();
    qsizetype i = layout.scanStart;
    while (i < jpeg.size()) {
        const void* hit = std::memchr(data + i, 0xFF, size_t(jpeg.size() - i));
        if (!hit)
            return false;
        const qsizetype ff = static_cast<const char*>(hit) - data;
        qsizetype c = ff + 1;
        while (c < jpeg.size() && at(jpeg, c) == 0xFF)
            ++c;
        if (c >= jpeg.size())
            return false;
        const uint8_t code = at(jpeg, c);
        if (code >= 0xD0 && code <= 0xD7) {
            layout.restarts.append(ff);
        } else if (code == 0xD9) {
            layout.end = ff;
            return true;
        } else if (code != 0x00) {
            return false; // a second scan or a table between scans: not a single-scan picture
        }
        i = c + 1;
    }
    return false;
}

} // namespace

std::optional<JpegLayout> jpegLayout(QByteArrayView jpeg)
{
    if (jpeg.size() < 4 || at(jpeg, 0) != 0xFF || at(jpeg, 1) != 0xD8)
        return std::nullopt;
    JpegLayout layout;
    bool haveFrame = false;
    qsizetype p = 2;
    while (p + 3 < jpeg.size()) {
        if (at(jpeg, p) != 0xFF)
            return std::nullopt;
        qsizetype c = p + 1;
        while (c < jpeg.size() && at(jpeg, c) == 0xFF)
            ++c;
        if (c + 2 >= jpeg.size())
            return std::nullopt;
        const uint8_t code = at(jpeg, c);
        const qsizetype length = at(jpeg, c + 1) * 256 + at(jpeg, c + 2);
        const qsizetype end = c + 1 + length;
        if (length < 2 || end > jpeg.size())
            return std::nullopt;
        if (code == 0xC0 || code == 0xC1) {
            if (length < 8)
                return std::nullopt;
            layout.heightOffset = c + 4;
            haveFrame = true;
        } else if (code >= 0xC2 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            return std::nullopt; // progressive, lossless or arithmetic: not one sequential scan
        } else if (code == 0xDA) {
            if (!haveFrame)
                return std::nullopt;
            layout.scanStart = end;
            if (!walkScan(jpeg, layout))
                return std::nullopt;
            return layout;
        }
        p = end;
    }
    return std::nullopt;
}

QByteArray spliceTop(QByteArrayView frame, const JpegLayout& frameLayout, QByteArrayView strip)
{
    const std::optional<JpegLayout> stripLayout = jpegLayout(strip);
    if (!stripLayout || stripLayout->scanStart != frameLayout.scanStart ||
        stripLayout->heightOffset != frameLayout.heightOffset)
        return {};
    // Same quantisation, Huffman tables, sampling, width and restart interval: every header byte
    // but the two of the height must agree.
    const qsizetype h = frameLayout.heightOffset;
    if (frame.first(h) != strip.first(h) || frame.sliced(h + 2, frameLayout.scanStart - h - 2) !=
                                                strip.sliced(h + 2, frameLayout.scanStart - h - 2))
        return {};
    const qsizetype intervals = stripLayout->restarts.size() + 1;
    if (frameLayout.restarts.size() < intervals)
        return {};

    // The strip's intervals end byte-aligned before its EOI; the frame's next interval starts at
    // the restart marker that follows the replaced ones, which carries the right number.
    const qsizetype resume = frameLayout.restarts[intervals - 1];
    const QByteArrayView header = frame.first(frameLayout.scanStart);
    const QByteArrayView top =
        strip.sliced(stripLayout->scanStart, stripLayout->end - stripLayout->scanStart);
    const QByteArrayView rest = frame.sliced(resume);
    QByteArray out(header.size() + top.size() + rest.size(), Qt::Uninitialized);
    char* write = out.data();
    std::memcpy(write, header.data(), size_t(header.size()));
    write += header.size();
    std::memcpy(write, top.data(), size_t(top.size()));
    write += top.size();
    std::memcpy(write, rest.data(), size_t(rest.size()));
    return out;
}
