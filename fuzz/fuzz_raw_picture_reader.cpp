// What ffmpeg writes down the pipe of an ffmpeg camera, as the pipe cuts it. Whatever the bytes:
// each picture handed on is a Format_RGB32 image within the ceilings, one at most per chunk, none
// once the stream has failed; and the cuts change nothing: the same fault, the same size, the same
// state at the end and the same newest picture as one feed of the whole stream.
#include "frames/raw_picture_reader.h"
#include "fuzz_support.h"

namespace {

using Fault = RawPictureReader::Fault;

RawPictureReader::MatrixSource matrixOf(uint64_t seed)
{
    const uint64_t pick = (seed >> 32) % 3;
    if (pick == 0)
        return {};
    const ColourMatrix matrix = pick == 1 ? ColourMatrix::bt601 : ColourMatrix::bt709;
    return [matrix] { return std::optional(matrix); };
}

struct Reading
{
    QImage last;
    int pictures = 0;
    Fault fault = Fault::none;
    bool midPicture = false;
    QSize size;
};

void checkPicture(const QImage& image)
{
    fuzz::require(!image.isNull() && image.format() == QImage::Format_RGB32,
                  "a picture is a Format_RGB32 image");
    const qsizetype chroma = qsizetype((image.width() + 1) / 2) * ((image.height() + 1) / 2);
    fuzz::require(qsizetype(image.width()) * image.height() + 2 * chroma <=
                      RawPictureReader::pictureCeiling,
                  "a picture is within the ceiling");
}

Reading read(const QList<QByteArrayView>& chunks, const RawPictureReader::MatrixSource& matrix)
{
    Reading reading;
    RawPictureReader reader(
        [&reading](QImage image) {
            checkPicture(image);
            reading.last = std::move(image);
            ++reading.pictures;
        },
        matrix);
    for (const QByteArrayView chunk : chunks) {
        const int before = reading.pictures;
        const bool failedBefore = reading.fault != Fault::none;
        const Fault fault = reader.feed(chunk);
        fuzz::require(reading.pictures - before <= 1, "one picture at most per chunk");
        fuzz::require(!failedBefore || (fault == reading.fault && reading.pictures == before),
                      "a fault is final");
        fuzz::require(fault == reader.fault(), "feed reports the reader's fault");
        reading.fault = fault;
    }
    reading.midPicture = reader.midPicture();
    reading.size = reader.pictureSize();
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView stream = fuzz::bytesOf(data, size);
    const RawPictureReader::MatrixSource matrix = matrixOf(fuzz::seedOf(stream));
    const Reading chunked = read(fuzz::chunksOf(stream), matrix);
    const Reading whole = read({stream}, matrix);
    fuzz::require(chunked.fault == whole.fault, "the cuts do not change the fault");
    fuzz::require(chunked.midPicture == whole.midPicture, "the cuts do not change the end state");
    fuzz::require(chunked.size == whole.size, "the cuts do not change the picture size");
    if (whole.fault == Fault::none)
        fuzz::require(chunked.last == whole.last, "the cuts do not change the newest picture");
    return 0;
}
