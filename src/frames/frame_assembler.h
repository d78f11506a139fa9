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

private:
    JPEGStreamParser parser_;
    FrameCallback onFrame_;
    std::optional<int> maxPixelSize_;
};
