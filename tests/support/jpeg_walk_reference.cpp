/*
 * Finds complete JPEG pictures in a byte stream by walking the markers, and uses that walk to
 * check JPEGStreamParser. feed() looks for a start, then advance() moves through segments and scan
 * data until the picture ends, breaks a rule or runs out of bytes. The position, the start and the
 * in-scan flag survive between calls, so a picture may be cut at any byte. checkChunkedFeed() runs
 * both walkers on the same chunks and compares pictures and kept bytes after each one.
 */
#include "support/jpeg_walk_reference.h"

#include "frames/jpeg_stream_parser.h"

#include <algorithm>

namespace {

uint8_t byteAt(const QByteArray& bytes, int64_t i)
{
    return static_cast<uint8_t>(bytes.at(i));
}

// Gives sizes only, such as [120,80], so two lists that differ just in content read the same in a
// message.
QString describe(const QList<QByteArray>& pictures)
{
    QStringList sizes;
    for (const QByteArray& picture : pictures)
        sizes << QString::number(picture.size());
    return QStringLiteral("[%1]").arg(sizes.join(QLatin1Char(',')));
}

} // namespace

QList<QByteArray> ReferenceJPEGWalk::feed(QByteArrayView data)
{
    buffer_.append(data);
    const int64_t n = buffer_.size();
    int64_t consumed = 0;
    QList<QByteArray> pictures;
    for (;;) {
        if (!start_) {
            bool found = false;
            for (int64_t v = pos_; v + 2 < n; ++v) {
                if (byteAt(buffer_, v) == 0xFF && byteAt(buffer_, v + 1) == 0xD8 &&
                    byteAt(buffer_, v + 2) == 0xFF) {
                    start_ = v;
                    pos_ = v + 2;
                    inScan_ = false;
                    found = true;
                    break;
                }
            }
            if (!found) {
                // The last two bytes may be the beginning of FF D8 FF, so they stay for the next
                // call. The max keeps the position from moving back, or below zero when fewer than
                // two bytes are buffered.
                pos_ = std::max(pos_, n - 2);
                consumed = pos_;
                break;
            }
        }
        int64_t end = 0;
        const Step step = advance(end);
        if (step == Step::endOfImage) {
            pictures.append(buffer_.mid(*start_, end - *start_));
            start_.reset();
            pos_ = end;
        } else if (step == Step::needMore) {
            // Everything from the start of the unfinished picture is kept; only the bytes before
            // it go.
            consumed = *start_;
            break;
        } else {
            // Retry one byte after the false start, not where the walk failed, because a real
            // picture may begin inside the bytes already walked.
            pos_ = *start_ + 1;
            start_.reset();
        }
    }
    // Both positions are indexes into the buffer, so they shift by the number of bytes removed.
    buffer_.remove(0, consumed);
    pos_ -= consumed;
    if (start_)
        *start_ -= consumed;
    // Measured after the removal, so only leftover bytes count. Pictures completed in this call
    // are still returned.
    if (buffer_.size() > JPEGStreamParser::bufferCeiling) {
        buffer_.clear();
        start_.reset();
        pos_ = 0;
        inScan_ = false;
    }
    return pictures;
}

// Moves pos_ only past pieces that are complete, so after needMore the next call resumes at the
// unfinished one. Sets end, one past the picture's last byte, only with endOfImage.
ReferenceJPEGWalk::Step ReferenceJPEGWalk::advance(int64_t& end)
{
    const int64_t n = buffer_.size();
    for (;;) {
        while (inScan_) {
            const int64_t j = pos_;
            if (j + 1 >= n)
                return Step::needMore;
            if (byteAt(buffer_, j) != 0xFF) {
                pos_ = j + 1;
                continue;
            }
            const uint8_t d = byteAt(buffer_, j + 1);
            // A stuffed zero or a restart marker belongs to the scan. After FF FF only one byte is
            // skipped, as the second FF may begin a marker. Any other value leaves the scan with
            // pos_ still on the FF.
            if (d == 0x00 || (d >= 0xD0 && d <= 0xD7))
                pos_ = j + 2;
            else if (d == 0xFF)
                pos_ = j + 1;
            else
                inScan_ = false;
        }
        const int64_t p = pos_;
        if (p + 1 >= n)
            return Step::needMore;
        if (byteAt(buffer_, p) != 0xFF)
            return Step::malformed;
        int64_t c = p + 1;
        // Extra FF bytes before a marker code are fill. If they reach the end of the buffer, pos_
        // stays on the first one.
        while (byteAt(buffer_, c) == 0xFF) {
            ++c;
            if (c == n)
                return Step::needMore;
        }
        const uint8_t m = byteAt(buffer_, c);
        if (m == 0x00 || m == 0xD8)
            return Step::malformed;
        if (m == 0xD9) {
            end = c + 1;
            return Step::endOfImage;
        }
        // These markers stand alone, with no length field to read.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            pos_ = c + 1;
            continue;
        }
        if (c + 2 >= n)
            return Step::needMore;
        const int64_t length = byteAt(buffer_, c + 1) * 256 + byteAt(buffer_, c + 2);
        if (length < 2)
            return Step::malformed;
        // The length includes its own two bytes: a marker code at index 3 with length 16 puts the
        // next marker at 3 + 1 + 16 = 20.
        const int64_t e = c + 1 + length;
        if (e > n)
            return Step::needMore;
        pos_ = e;
        if (m == 0xDA)
            inScan_ = true;
    }
}

QString checkChunkedFeed(QByteArrayView stream, const QList<qsizetype>& chunkSizes)
{
    JPEGStreamParser whole;
    const QList<QByteArray> expected = whole.feed(stream);

    JPEGStreamParser parser;
    ReferenceJPEGWalk reference;
    QList<QByteArray> pictures;
    qsizetype offset = 0;
    for (qsizetype i = 0; offset < stream.size(); ++i) {
        // Sizes are clamped to what is left, and zero or less feeds an empty chunk. Once the list
        // is used up, one chunk takes the rest, so the loop ends.
        const qsizetype size = i < chunkSizes.size()
                                   ? std::clamp<qsizetype>(chunkSizes[i], 0, stream.size() - offset)
                                   : stream.size() - offset;
        const QByteArrayView chunk = stream.sliced(offset, size);
        const QList<QByteArray> got = parser.feed(chunk);
        const QList<QByteArray> want = reference.feed(chunk);
        if (got != want || parser.bufferedBytes() != reference.bufferedBytes()) {
            return QStringLiteral("chunk %1 at offset %2: pictures %3, kept %4; byte walk gives "
                                  "pictures %5, kept %6")
                .arg(i)
                .arg(offset)
                .arg(describe(got))
                .arg(parser.bufferedBytes())
                .arg(describe(want))
                .arg(reference.bufferedBytes());
        }
        for (const QByteArray& picture : got) {
            if (picture.size() < 4 || !picture.startsWith("\xFF\xD8") ||
                !picture.endsWith("\xFF\xD9"))
                return QStringLiteral("chunk %1 returned a picture that is not FF D8 ... FF D9")
                    .arg(i);
        }
        pictures += got;
        offset += size;
    }
    if (pictures != expected) {
        return QStringLiteral("chunked feeds give %1, one feed gives %2")
            .arg(describe(pictures), describe(expected));
    }
    // A longer stream can pass the ceiling in one way of feeding and not in the other, so the kept
    // bytes are compared only up to that size.
    if (stream.size() <= JPEGStreamParser::bufferCeiling &&
        parser.bufferedBytes() != whole.bufferedBytes()) {
        return QStringLiteral("chunked feeds keep %1 bytes, one feed keeps %2")
            .arg(parser.bufferedBytes())
            .arg(whole.bufferedBytes());
    }
    return {};
}
