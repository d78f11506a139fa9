#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

// The YUV matrix a stream's pictures were made with.
enum class ColourMatrix { bt601, bt709 };

// What a stream that does not name its matrix was made with, by the lines of its pictures: HD
// (720 lines and up) is BT.709, anything smaller BT.601.
ColourMatrix matrixForLines(int lines);

// Reads the YUV4MPEG2 stream ffmpeg writes (planar 4:2:0, 8 bits: "C420jpeg", "C420mpeg2",
// "C420paldv" or plain "C420"), and turns the newest picture of each chunk into an image that
// paints fast (Format_RGB32); older pictures are never converted. A stream header may come again
// between pictures, with another size. Colour planes are ⌈w/2⌉ × ⌈h/2⌉; "XCOLORRANGE=FULL" means
// full range.
//
// Fed from one thread, one call at a time; onPicture and sourceMatrix run synchronously on it.
// A fault is final: the reader then takes nothing more.
class RawPictureReader
{
public:
    // A picture (all three planes) larger than this fails the stream, as an MJPEG part would.
    static constexpr qsizetype pictureCeiling = 16'777'216;
    // Longest header line taken; a longer one is not a header.
    static constexpr qsizetype headerCeiling = 1024;

    enum class Fault {
        none,
        malformed, // something other than a header where one belongs, or a header out of bounds
        tooLarge,  // a picture larger than pictureCeiling
    };

    using PictureCallback = std::function<void(QImage)>;
    // The matrix of the stream the pictures were made from, when known; otherwise the matrix
    // follows the lines of the pictures themselves.
    using MatrixSource = std::function<std::optional<ColourMatrix>()>;

    explicit RawPictureReader(PictureCallback onPicture, MatrixSource sourceMatrix = {});

    Fault feed(QByteArrayView data);

    Fault fault() const { return fault_; }
    // Whether the bytes so far end inside a picture or a header line (never after a fault).
    bool midPicture() const;
    // The size the current stream header gives; empty before the first.
    QSize pictureSize() const { return format_.size; }

private:
    struct Format
    {
        QSize size;
        bool fullRange = false;
        qsizetype lumaBytes = 0;
        qsizetype chromaBytes = 0; // one colour plane
        qsizetype pictureBytes() const { return lumaBytes + 2 * chromaBytes; }
    };
    enum class Expect { streamHeader, pictureHeader, pictureData };

    qsizetype takeHeader(QByteArrayView data);
    qsizetype takePictureData(QByteArrayView data);
    Fault headerLine(QByteArrayView line);
    Fault streamHeader(QByteArrayView line);
    bool couldStillBeHeader() const;
    void convertReady();

    PictureCallback onPicture_;
    MatrixSource sourceMatrix_;
    Fault fault_ = Fault::none;
    Expect expect_ = Expect::streamHeader;
    QByteArray header_;
    Format format_;
    // The picture being filled and the newest whole one, swapped when a picture is complete.
    QByteArray filling_;
    qsizetype filled_ = 0;
    QByteArray ready_;
    std::optional<Format> readyFormat_;
};
