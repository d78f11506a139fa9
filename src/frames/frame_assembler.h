#pragma once

#include "frames/jpeg_stream_parser.h"

#include <QImage>

#include <functional>
#include <optional>

// Turns the chunks of an MJPEG byte stream into decoded pictures: of the pictures a chunk
// completes only the newest decodable one is decoded and handed on. Fed from one context, one
// call at a time; onFrame runs synchronously on that context.
class FrameAssembler
{
public:
    using FrameCallback = std::function<void(QImage)>;

    FrameAssembler(std::optional<int> maxPixelSize, FrameCallback onFrame);

    void feed(QByteArrayView data);
    // Applies from the next picture decoded.
    void setMaxPixelSize(std::optional<int> maxPixelSize) { maxPixelSize_ = maxPixelSize; }
    // The size of the newest decoded picture as the camera sent it; empty before the first.
    QSize ownSize() const { return ownSize_; }

private:
    JPEGStreamParser parser_;
    FrameCallback onFrame_;
    std::optional<int> maxPixelSize_;
    QSize ownSize_;
};
