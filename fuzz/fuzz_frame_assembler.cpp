// The body of an MJPEG answer as MJPEGConnection hands it on, chunk by chunk: the stream parser
// cuts pictures out of it and decodeImage decodes the newest one of each chunk. Whatever the
// bytes, every picture handed on is a real image within the bound, one at most per chunk, and the
// last one is the picture one feed of the whole body ends with.
#include "frames/frame_assembler.h"
#include "fuzz_support.h"

#include <QImage>

namespace {

// None (the large view) or a tile's bound, from the input like the cuts.
std::optional<int> boundOf(uint64_t seed)
{
    static constexpr int bounds[] = {1, 7, 16, 33, 64, 240, 1080};
    const uint64_t pick = (seed >> 32) % 8;
    return pick == 7 ? std::nullopt : std::optional(bounds[pick]);
}

struct Delivered
{
    QImage last;
    int count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView body = fuzz::bytesOf(data, size);
    const std::optional<int> bound = boundOf(fuzz::seedOf(body));

    Delivered chunked;
    FrameAssembler assembler(bound, [&](QImage image) {
        fuzz::require(!image.isNull(), "a handed-on picture is an image");
        if (bound)
            fuzz::require(std::max(image.width(), image.height()) <= *bound,
                          "the longer side is within the bound");
        chunked.last = std::move(image);
        ++chunked.count;
    });
    for (const QByteArrayView chunk : fuzz::chunksOf(body)) {
        const int before = chunked.count;
        assembler.feed(chunk);
        fuzz::require(chunked.count - before <= 1, "one picture at most per chunk");
    }

    Delivered whole;
    FrameAssembler once(bound, [&](QImage image) {
        whole.last = std::move(image);
        ++whole.count;
    });
    once.feed(body);
    if (whole.last != chunked.last)
        fuzz::fail(QStringLiteral("the last picture depends on the cuts (%1 pictures chunked, %2 "
                                  "in one feed)")
                       .arg(chunked.count)
                       .arg(whole.count));
    return 0;
}
