#include "frames/jpeg_stream_parser.h"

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

// Index of the first 0xFF in [from, to), or `to` when there is none. memchr is what keeps the
// entropy scan close to memory speed: almost every byte there is data, not a marker.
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
    QByteArrayView unbuffered = data;
    // Between pictures at most two bytes are kept. Unless a start sequence begins in them, they
    // would be dropped at the end of this call anyway, and the chunk is walked where it lies.
    if (!start_ && !buffer_.isEmpty() && data.size() >= 2) {
        const int64_t v = startAcrossChunks(data);
        if (v < 0) {
            buffer_.clear();
            pos_ = 0;
        } else {
            buffer_.remove(0, v);
            start_ = 0;
            pos_ = 2;
            inScan_ = false;
        }
    }
    if (!buffer_.isEmpty())
        unbuffered = feedBuffered(data, pictures);
    if (!unbuffered.isEmpty())
        feedUnbuffered(unbuffered, pictures);
    return pictures;
}

qsizetype JPEGStreamParser::bufferedBytes() const
{
    return buffer_.size();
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

// Appends the chunk to the kept bytes and walks them. When the picture in progress ends inside
// this chunk, the rest of the chunk is returned to be walked in place.
QByteArrayView JPEGStreamParser::feedBuffered(QByteArrayView data, QList<QByteArray>& pictures)
{
    const int64_t oldSize = buffer_.size();
    buffer_.append(data);
    if (start_ == 0) {
        int64_t end = 0;
        const Step step = advance(buffer_, pos_, inScan_, fillEnd_, end);
        if (step == Step::needMore) {
            dropIfOverCeiling();
            return {};
        }
        if (step == Step::endOfImage && end >= oldSize) {
            // The buffer holds exactly this picture from its first byte: hand over its storage
            // instead of copying, and keep nothing.
            buffer_.truncate(end);
            lastPictureSize_ = end;
            pictures.append(std::exchange(buffer_, QByteArray()));
            start_.reset();
            pos_ = 0;
            inScan_ = false;
            return data.sliced(end - oldSize);
        }
        if (step == Step::endOfImage) {
            lastPictureSize_ = end;
            pictures.append(buffer_.first(end));
            pos_ = end;
        } else {
            pos_ = 1;
        }
        start_.reset();
    }
    const int64_t consumed = walk(buffer_, pictures);
    buffer_.remove(0, consumed);
    rebase(consumed);
    dropIfOverCeiling();
    return {};
}

// Walks bytes that the parser does not hold yet, with nothing kept before them, and keeps what
// the next call needs.
void JPEGStreamParser::feedUnbuffered(QByteArrayView bytes, QList<QByteArray>& pictures)
{
    const int64_t consumed = walk(bytes, pictures);
    const QByteArrayView kept = bytes.sliced(consumed);
    rebase(consumed);
    if (kept.size() > bufferCeiling) {
        reset();
        return;
    }
    if (start_) {
        const qsizetype expected = lastPictureSize_ + lastPictureSize_ / 4;
        buffer_.reserve(std::clamp(expected, kept.size(), bufferCeiling + 1));
    }
    buffer_.append(kept);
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

JPEGStreamParser::Step JPEGStreamParser::advance(QByteArrayView view, int64_t& pos, bool& inScan,
                                                 int64_t& fillEnd, int64_t& end)
{
    const char* bytes = view.data();
    const int64_t n = view.size();
    for (;;) {
        if (inScan) {
            int64_t j = pos;
            for (;;) {
                // A byte is only examined together with its successor, so the last byte waits.
                if (j + 1 >= n) {
                    pos = j;
                    return Step::needMore;
                }
                j = nextMarkerByte(bytes, j, n - 1);
                if (j == n - 1) {
                    pos = j;
                    return Step::needMore;
                }
                const uint8_t next = at(bytes, j + 1);
                if (next == stuffedZero || isRestart(next)) {
                    j += 2;
                } else if (next == markerByte) {
                    j += 1;
                } else {
                    inScan = false;
                    pos = j;
                    break;
                }
            }
        }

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
        if (code == sos)
            inScan = true;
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
