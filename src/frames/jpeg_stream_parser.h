#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <optional>

// Cuts complete JPEG pictures out of a byte stream by their marker structure alone: multipart
// boundaries, part headers and anything else between pictures are skipped, never parsed. Feed it
// chunks in arrival order; one parser per connection or process. Not thread-safe: call it from
// one thread at a time (any thread).
class JPEGStreamParser
{
public:
    // A retained buffer larger than this is dropped with the picture in progress.
    static constexpr qsizetype bufferCeiling = 16'777'216;

    // Appends the chunk and returns the pictures it completed, oldest first. Each runs from the
    // FF D8 of its SOI through the D9 of its EOI and owns its bytes.
    QList<QByteArray> feed(QByteArrayView data);

    // Bytes kept between calls (the picture in progress, or the last bytes of a start search).
    qsizetype bufferedBytes() const;

private:
    enum class Step { endOfImage, needMore, malformed };
    // fillEnd: where a run of fill bytes that reached the end of `bytes` stopped, or 0.
    static Step advance(QByteArrayView bytes, int64_t& pos, bool& inScan, int64_t& fillEnd,
                        int64_t& end);
    // advance's marker walk alone: no value once it has stepped into entropy-coded data.
    static std::optional<Step> walkMarkers(QByteArrayView bytes, int64_t& pos, bool& inScan,
                                           int64_t& fillEnd, int64_t& end);

    bool walkStandsAtBufferEnd() const;
    QByteArrayView resumeSearch(QByteArrayView data);
    QByteArrayView searchStart(QByteArrayView data);
    QByteArrayView continuePicture(QByteArrayView data, QList<QByteArray>& pictures);
    QByteArrayView scanIntoPicture(QByteArrayView data);
    void finishPicture(QList<QByteArray>& pictures);
    void feedBuffered(QByteArrayView data, QList<QByteArray>& pictures);
    int64_t walk(QByteArrayView bytes, QList<QByteArray>& pictures);
    int64_t startAcrossChunks(QByteArrayView data) const;
    void dropIfOverCeiling();
    void rebase(int64_t consumed);
    void reset();

    // buffer_, start_ and pos_ are always relative to the first retained byte. A picture in
    // progress is always the whole buffer (start_ is then 0).
    QByteArray buffer_;
    std::optional<int64_t> start_;
    int64_t pos_ = 0;
    bool inScan_ = false;
    int64_t fillEnd_ = 0;
    // Size of the last picture, so the next one's buffer is allocated once.
    qsizetype lastPictureSize_ = 0;
};
