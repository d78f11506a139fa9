#pragma once

#include <QByteArray>
#include <QImage>

// One TurboJPEG compressor: baseline JPEG, 4:2:0, standard Huffman tables. Encodes RGB32 images.
// Not thread-safe: one owner, one thread at a time.
class JpegEncoder
{
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // The JPEG bytes of `image` (Format_RGB32), or empty when TurboJPEG fails.
    QByteArray encode(const QImage& image, int quality);

    // Height in pixels of one row of MCUs, which is also one restart interval here.
    static constexpr int mcuRowHeight = 16;

private:
    void* handle_ = nullptr;
};
