#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The stream parser's rules written as the plain byte-by-byte walk, with no shortcuts: the
// yardstick that JPEGStreamParser's faster search must match exactly. Test use only.
class ReferenceJPEGWalk
{
public:
    QList<QByteArray> feed(QByteArrayView data);
    qsizetype bufferedBytes() const { return buffer_.size(); }

private:
    enum class Step { endOfImage, needMore, malformed };
    Step advance(int64_t& end);

    QByteArray buffer_;
    std::optional<int64_t> start_;
    int64_t pos_ = 0;
    bool inScan_ = false;
};

// Feeds `stream` to JPEGStreamParser cut into chunks of the given sizes (the last chunk takes
// whatever is left) and checks that every picture runs from FF D8 to FF D9, that each call
// matches ReferenceJPEGWalk fed the same chunks, and that the pictures are those of one feed of
// the whole stream. Returns a description of the first difference, or an empty string.
QString checkChunkedFeed(QByteArrayView stream, const QList<qsizetype>& chunkSizes);
