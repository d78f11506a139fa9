#pragma once

#include "frames/raw_picture_reader.h"
#include "stream/last_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

// ffmpeg's error output, written with "-loglevel level+info" so that every line names its level.
// Lines of error level and worse say why ffmpeg stopped: the last of them, without its level, is
// the reason (LastLine), except lines about a hardware decoding device, which say nothing about
// the camera. Info lines describe the input: its video's matrix, or failing that its lines, pick
// the colour matrix of the pictures.
//
// Threads: update() from the error-output reader, one chunk at a time; the readers any thread.
class FFmpegErrorOutput
{
public:
    // Longest line kept whole; the rest of a longer one is dropped.
    static constexpr qsizetype lineCeiling = 4096;

    void update(QByteArrayView chunk);
    // The output has ended: a last line without a newline counts too.
    void finish();

    // The last error line that is not about a hardware device; empty when there was none.
    QString lastLine() const { return lastLine_.text(); }
    // The matrix of the input's video, once ffmpeg has described it.
    std::optional<ColourMatrix> sourceMatrix() const;
    // The size of the input's video, once ffmpeg has described it; empty before.
    QSize sourceSize() const;

private:
    void line(QByteArrayView line);

    QByteArray partial_;
    bool errorLevel_ = false; // of the line a line without a level continues
    bool inputDescribed_ = false;
    LastLine lastLine_;
    std::atomic<int> matrix_ = -1;
    std::atomic<uint64_t> size_ = 0; // width and height, one word so a reader never sees half
};
