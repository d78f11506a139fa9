#include "frames/jpeg_stream_parser.h"

#include "frames/entropy_scan.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint8_t markerByte = 0xFF;
constexpr uint8_t stuffedZero = 0x00;
constexpr uint8_t tem = 0x01;
constexpr uint8_t rst0 = 0xD0;
constexpr uint8_t rst7 = 0xD7;
constexpr uint8_t soi = 0xD8;
constexpr uint8_t eoi = 0xD9;
constexpr uint8_t sos = 0xDA;

inline uint8_t at(const char* bytes, int64_t i)
{
    return static_cast<uint8_t>(bytes[i]);
}

inline bool isRestart(uint8_t code)
{
    return code >= rst0 && code <= rst7;
}

// Whether a 0xFF followed by `next` in entropy-coded data is a marker that ends the scan.
inline bool endsScan(uint8_t next)
{
    return next != stuffedZero && next != markerByte && !isRestart(next);
}

// Index of the first 0xFF in [from, to), or `to` when there is none. The start search runs over
// the few header lines between pictures, where memchr is as good as anything.
inline int64_t nextMarkerByte(const char* bytes, int64_t from, int64_t to)
{
    if (from >= to)
        return to;
    const void* hit = std::memchr(bytes + from, markerByte, static_cast<size_t>(to - from));
    return hit ? static_cast<const char*>(hit) - bytes : to;
}

// First v >= from with FF D8 FF at v, v + 1, v + 2 (all below the end), or -1.
int64_t findStart(QByteArrayView view, int64_t from)
{
    const char* bytes = view.data();
    const int64_t last = view.size() - 2; // v + 2 < n
    for (int64_t v = from; v < last; ++v) {
        v = nextMarkerByte(bytes, v, last);
        if (v == last)
            break;
        if (at(bytes, v + 1) == soi && at(bytes, v + 2) == markerByte)
            return v;
    }
    return -1;
}

} // namespace

QList<QByteArray> JPEGStreamParser::feed(QByteArrayView data)
{
    QList<QByteArray> pictures;
    QByteArrayView rest = data;
    if (!start_ && !buffer_.isEmpty() && data.size() >= 2)
        rest = resumeSearch(data);
    if (!buffer_.isEmpty() && !walkStandsAtBufferEnd()) {
        feedBuffered(rest, pictures);
        rest = {};
    }
    // From here on the chunk is walked where it lies; only a picture's own bytes are copied.
    while (!rest.isEmpty())
        rest = start_ ? continuePicture(rest, pictures) : searchStart(rest);
    dropIfOverCeiling();
    return pictures;
}

qsizetype JPEGStreamParser::bufferedBytes() const
{
    return buffer_.size();
}

// Whether the walk of the picture in progress goes on with the next byte to arrive, so that the
// chunk can be walked without the buffer. In a scan, a last 0xFF may still wait for its successor.
bool JPEGStreamParser::walkStandsAtBufferEnd() const
{
    return start_ && pos_ >= buffer_.size() - (inScan_ ? 1 : 0);
}

// Between pictures at most two bytes are kept. A start sequence that begins in them is completed
// from the chunk; otherwise they are dropped. Returns the chunk without the bytes it lent.
QByteArrayView JPEGStreamParser::resumeSearch(QByteArrayView data)
{
    const int64_t v = startAcrossChunks(data);
    if (v < 0) {
        buffer_.clear();
        pos_ = 0;
        return data;
    }
    // The buffer keeps the SOI marker; the 0xFF after it, which the walk goes on with, stays in
    // the chunk.
    const qsizetype lent = 2 - (buffer_.size() - v);
    buffer_.remove(0, v);
    buffer_.append(data.first(lent));
    start_ = 0;
    pos_ = 2;
    inScan_ = false;
    return data.sliced(lent);
}

// The start search over a chunk with nothing kept before it. Returns the rest of the chunk, from
// where the walk of the picture found goes on; nothing when there is no start.
QByteArrayView JPEGStreamParser::searchStart(QByteArrayView data)
{
    const int64_t v = findStart(data, 0);
    if (v < 0) {
        buffer_ = data.last(std::min<qsizetype>(2, data.size())).toByteArray();
        pos_ = 0;
        return {};
    }
    buffer_.reserve(std::min(lastPictureSize_ + lastPictureSize_ / 4, bufferCeiling + 1));
    buffer_.append(data.sliced(v, 2));
    start_ = 0;
    pos_ = 2;
    inScan_ = false;
    return data.sliced(v + 2);
}

// Walks the picture in progress on through the chunk where it lies, copying into the buffer what
// the walk has passed. Returns the chunk after the picture's end, or nothing.
QByteArrayView JPEGStreamParser::continuePicture(QByteArrayView data, QList<QByteArray>& pictures)
{
    QByteArrayView rest = data;
    while (!rest.isEmpty()) {
        const int64_t base = buffer_.size();
        if (inScan_) {
            // A marker whose 0xFF is the buffer's last byte is walked in the buffer.
            if (pos_ < base && static_cast<uint8_t>(buffer_.back()) == markerByte &&
                endsScan(static_cast<uint8_t>(rest.front()))) {
                feedBuffered(rest, pictures);
                return {};
            }
            rest = scanIntoPicture(rest);
            continue;
        }
        int64_t pos = pos_ - base;
        int64_t fillEnd = 0;
        int64_t end = 0;
        const std::optional<Step> step = walkMarkers(rest, pos, inScan_, fillEnd, end);
        if (!step) {
            buffer_.append(rest.first(pos));
            pos_ = base + pos;
            rest = rest.sliced(pos);
            continue;
        }
        switch (*step) {
        case Step::endOfImage:
            buffer_.append(rest.first(end));
            finishPicture(pictures);
            return rest.sliced(end);
        case Step::needMore:
            buffer_.append(rest);
            pos_ = base + pos;
            fillEnd_ = fillEnd > 0 ? base + fillEnd : 0;
            return {};
        case Step::malformed:
            // The search resumes inside the buffer, one byte after the false start.
            feedBuffered(rest, pictures);
            return {};
        }
    }
    return {};
}

// The entropy scan from the buffer's end into the chunk, copying the bytes in the same pass.
// Returns the chunk from the marker that ends the scan, or nothing.
QByteArrayView JPEGStreamParser::scanIntoPicture(QByteArrayView data)
{
    const qsizetype base = buffer_.size();
    const qsizetype needed = base + data.size();
    if (needed > buffer_.capacity()) {
        const qsizetype grown = std::min(buffer_.capacity() / 2 * 3, bufferCeiling + 1);
        buffer_.reserve(std::max(needed, grown));
    }
    buffer_.resize(needed);
    const int64_t j = scanEntropyData(data.data(), data.size(), buffer_.data() + base);
    pos_ = base + j;
    if (j == data.size() - 1)
        return {};
    buffer_.truncate(base + j);
    inScan_ = false;
    return data.sliced(j);
}

// Hands over the whole buffer as the picture, without copying it again.
void JPEGStreamParser::finishPicture(QList<QByteArray>& pictures)
{
    lastPictureSize_ = buffer_.size();
    pictures.append(std::exchange(buffer_, QByteArray()));
    start_.reset();
    pos_ = 0;
    inScan_ = false;
    fillEnd_ = 0;
}

// The plain way, for what the chunk cannot be walked alone for: a marker or length field cut by
// the end of the last chunk, a false start, a chunk too short to complete a start sequence.
void JPEGStreamParser::feedBuffered(QByteArrayView data, QList<QByteArray>& pictures)
{
    buffer_.append(data);
    const int64_t consumed = walk(buffer_, pictures);
    buffer_.remove(0, consumed);
    rebase(consumed);
}

// The start search over the kept bytes, looking into the first two bytes of the new chunk.
int64_t JPEGStreamParser::startAcrossChunks(QByteArrayView data) const
{
    char joint[4];
    const qsizetype kept = buffer_.size(); // at most 2
    std::memcpy(joint, buffer_.constData(), kept);
    std::memcpy(joint + kept, data.data(), 2);
    return findStart(QByteArrayView(joint, kept + 2), pos_);
}

// The search-and-walk loop over `bytes` from the current state. Completed pictures are copied out
// as they are found; returns how many bytes from the front need not be kept.
int64_t JPEGStreamParser::walk(QByteArrayView bytes, QList<QByteArray>& pictures)
{
    const int64_t n = bytes.size();
    for (;;) {
        if (!start_) {
            const int64_t v = findStart(bytes, pos_);
            if (v < 0) {
                pos_ = std::max(pos_, n - 2);
                return pos_;
            }
            start_ = v;
            pos_ = v + 2;
            inScan_ = false;
        }
        int64_t end = 0;
        switch (advance(bytes, pos_, inScan_, fillEnd_, end)) {
        case Step::endOfImage:
            lastPictureSize_ = end - *start_;
            pictures.append(bytes.sliced(*start_, end - *start_).toByteArray());
            start_.reset();
            pos_ = end;
            break;
        case Step::needMore:
            return *start_;
        case Step::malformed:
            pos_ = *start_ + 1;
            start_.reset();
            break;
        }
    }
}

JPEGStreamParser::Step JPEGStreamParser::advance(QByteArrayView bytes, int64_t& pos, bool& inScan,
                                                 int64_t& fillEnd, int64_t& end)
{
    const int64_t n = bytes.size();
    for (;;) {
        if (inScan) {
            if (pos + 1 >= n)
                return Step::needMore;
            pos += scanEntropyData(bytes.data() + pos, n - pos);
            if (pos == n - 1)
                return Step::needMore;
            inScan = false;
        }
        if (const std::optional<Step> step = walkMarkers(bytes, pos, inScan, fillEnd, end))
            return *step;
    }
}

std::optional<JPEGStreamParser::Step> JPEGStreamParser::walkMarkers(QByteArrayView view,
                                                                    int64_t& pos, bool& inScan,
                                                                    int64_t& fillEnd, int64_t& end)
{
    const char* bytes = view.data();
    const int64_t n = view.size();
    for (;;) {
        const int64_t p = pos;
        if (p + 1 >= n)
            return Step::needMore;
        if (at(bytes, p) != markerByte)
            return Step::malformed;
        // A run of fill bytes that reached the end of the data last time is not walked again.
        int64_t c = std::max(p + 1, fillEnd);
        while (c < n && at(bytes, c) == markerByte)
            ++c;
        if (c == n) {
            fillEnd = n;
            return Step::needMore;
        }
        fillEnd = 0;
        const uint8_t code = at(bytes, c);
        if (code == stuffedZero || code == soi)
            return Step::malformed;
        if (code == eoi) {
            end = c + 1;
            return Step::endOfImage;
        }
        if (code == tem || isRestart(code)) {
            pos = c + 1;
            continue;
        }
        if (c + 2 >= n)
            return Step::needMore;
        const int64_t length = at(bytes, c + 1) * 256 + at(bytes, c + 2);
        if (length < 2)
            return Step::malformed;
        const int64_t segmentEnd = c + 1 + length;
        if (segmentEnd > n)
            return Step::needMore;
        pos = segmentEnd;
        if (code == sos) {
            inScan = true;
            return std::nullopt;
        }
    }
}

void JPEGStreamParser::dropIfOverCeiling()
{
    if (buffer_.size() > bufferCeiling)
        reset();
}

void JPEGStreamParser::rebase(int64_t consumed)
{
    pos_ -= consumed;
    if (start_)
        *start_ -= consumed;
    if (fillEnd_ > 0)
        fillEnd_ -= consumed;
}

void JPEGStreamParser::reset()
{
    buffer_ = QByteArray();
    start_.reset();
    pos_ = 0;
    inScan_ = false;
    fillEnd_ = 0;
}
