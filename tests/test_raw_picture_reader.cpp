// The YUV4MPEG2 reader of ffmpeg cameras: cutting pictures out of the byte stream as the pipe
// delivers it, the streams it refuses, and the colour conversion.

#include "frames/raw_picture_reader.h"
#include "support/test_main.h"

#include <QTest>

namespace {

using Fault = RawPictureReader::Fault;

// The colour tag in more brings its own leading space; an empty one gives a header without a tag.
// For 8 by 6 the default line is "YUV4MPEG2 W8 H6 F15:1 Ip A1:1 C420jpeg".
QByteArray streamHeader(int width, int height, const QByteArray& more = " C420jpeg")
{
    return "YUV4MPEG2 W" + QByteArray::number(width) + " H" + QByteArray::number(height) +
           " F15:1 Ip A1:1" + more + "\n";
}

// One picture of a single colour; planes of ⌈w/2⌉ × ⌈h/2⌉ colour samples.
QByteArray picture(int width, int height, uchar y, uchar u = 128, uchar v = 128)
{
    // Rounded up, a 5 by 3 picture has 3 by 2 samples in each colour plane, 15 + 6 + 6 = 27 bytes
    // in all. Rounded down it would be 19, and a reader would take the other 8 for the next
    // header.
    const qsizetype chroma = qsizetype((width + 1) / 2) * ((height + 1) / 2);
    return "FRAME\n" + QByteArray(width * height, char(y)) + QByteArray(chroma, char(u)) +
           QByteArray(chroma, char(v));
}

// The last chunk may be shorter. The size must be above zero, or the loop never ends.
QList<QByteArray> cut(const QByteArray& bytes, qsizetype size)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        chunks.append(bytes.mid(at, size));
    return chunks;
}

// The two lists grow together, one entry for each picture delivered. The pictures are of a single
// colour, so the first pixel speaks for the whole.
struct Outcome
{
    QList<QSize> sizes;
    QList<QRgb> firstPixels;
    Fault fault = Fault::none;
    bool midPicture = false;
};

Outcome read(const QList<QByteArray>& chunks,
             RawPictureReader::MatrixSource matrix = RawPictureReader::MatrixSource())
{
    Outcome outcome;
    RawPictureReader reader(
        [&outcome](QImage image) {
            // On a mismatch QCOMPARE leaves only this lambda: the test is marked as failed, the
            // picture is not recorded and reading goes on.
            QCOMPARE(image.format(), QImage::Format_RGB32);
            outcome.sizes.append(image.size());
            outcome.firstPixels.append(image.pixel(0, 0));
        },
        std::move(matrix));
    // Feeding goes on after a fault, and each chunk overwrites the result. A fault therefore shows
    // in the outcome only if the reader repeats it for later chunks.
    for (const QByteArray& chunk : chunks)
        outcome.fault = reader.feed(chunk);
    outcome.midPicture = reader.midPicture();
    return outcome;
}

} // namespace

class TestRawPictureReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stream_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QList<QRgb>>("pixels");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("midPicture");

        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        const QByteArray head = streamHeader(8, 6);
        // Luma 16 and 235 are the ends of the limited range: (16 - 16) × 255 / 219 = 0 and (235 -
        // 16) × 255 / 219 = 255. Read as full range they would stay 16 and 235, so these rows also
        // check that C420jpeg alone does not mean full range.
        const QByteArray dark = picture(8, 6, 16);
        const QByteArray light = picture(8, 6, 235);

        QTest::newRow("one picture")
            << QList{head + dark} << QList{QSize(8, 6)} << QList{black} << Fault::none << false;
        // Pipes deliver whatever they hold; a picture is shown only once it is whole.
        QTest::newRow("split across many reads")
            << cut(head + dark + light, 5) << QList{QSize(8, 6), QSize(8, 6)} << QList{black, white}
            << Fault::none << false;
        // Three whole pictures in one feed() give a single callback, with the last one. In the row
        // above, no chunk of 5 bytes completes two pictures of 78 bytes, so both arrive.
        QTest::newRow("only the newest of a chunk is converted")
            << QList{head + dark + dark + light} << QList{QSize(8, 6)} << QList{white}
            << Fault::none << false;
        QTest::newRow("the size changes between pictures")
            << QList{head + dark, streamHeader(4, 2) + picture(4, 2, 235)}
            << QList{QSize(8, 6), QSize(4, 2)} << QList{black, white} << Fault::none << false;
        // Half of the 78 bytes is 39: the 6 of the picture header and 33 of the 48 luma samples.
        QTest::newRow("ends mid-picture")
            << QList{head + dark + light.left(light.size() / 2)} << QList{QSize(8, 6)}
            << QList{black} << Fault::none << true;
        // "FRA" can still become "FRAME", so it is unfinished and not malformed.
        QTest::newRow("ends in a header") << QList{head + dark + "FRA"} << QList{QSize(8, 6)}
                                          << QList{black} << Fault::none << true;
        // sliced(5) cuts off "FRAME" and keeps the line end, which then closes the parameters.
        QTest::newRow("picture header with parameters")
            << QList{head + "FRAME Ixyz" + dark.sliced(5)} << QList{QSize(8, 6)} << QList{black}
            << Fault::none << false;
        // A picture of an odd width keeps its last column of colour samples.
        QTest::newRow("odd width") << QList{streamHeader(5, 3) + picture(5, 3, 235)}
                                   << QList{QSize(5, 3)} << QList{white} << Fault::none << false;
        // These tags are all 8-bit 4:2:0 and differ only in where the colour samples sit, so the
        // same bytes fit each. No tag at all means 4:2:0 too.
        for (const char* layout : {" C420jpeg", " C420mpeg2", " C420paldv", " C420", ""}) {
            QTest::addRow("colour layout \"%s\"", layout)
                << QList{streamHeader(8, 6, layout) + dark} << QList{QSize(8, 6)} << QList{black}
                << Fault::none << false;
        }

        QTest::newRow("garbage instead of a header")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\n\r\n"} << QList<QSize>() << QList<QRgb>()
            << Fault::malformed << false;
        // The dark picture is whole, yet it is not delivered, because the fault comes in the same
        // chunk.
        QTest::newRow("garbage instead of a picture header")
            << QList{head + dark + "\xFF\xD8\xFF\xE0"} << QList<QSize>() << QList<QRgb>()
            << Fault::malformed << false;
        // The filler alone is as long as the ceiling, so the line passes it without a line end.
        // With no limit the reader would go on collecting bytes.
        QTest::newRow("a header without end")
            << QList{"YUV4MPEG2 W8 H6 " + QByteArray(RawPictureReader::headerCeiling, 'X')}
            << QList<QSize>() << QList<QRgb>() << Fault::malformed << false;
        QTest::newRow("no width") << QList<QByteArray>{"YUV4MPEG2 H6 C420jpeg\n"} << QList<QSize>()
                                  << QList<QRgb>() << Fault::malformed << false;
        QTest::newRow("width zero") << QList{streamHeader(0, 6)} << QList<QSize>() << QList<QRgb>()
                                    << Fault::malformed << false;
        // 4:2:2 has twice as many colour samples, so reading it as 4:2:0 would lose the start of
        // the next picture. The picture here is 4:2:0, so the refusal must come from the tag.
        QTest::newRow("4:2:2") << QList{streamHeader(8, 6, " C422") + dark} << QList<QSize>()
                               << QList<QRgb>() << Fault::malformed << false;
        QTest::newRow("grey") << QList{streamHeader(8, 6, " Cmono") + dark} << QList<QSize>()
                              << QList<QRgb>() << Fault::malformed << false;
        // 8192 × 8192 is 96 MiB in 4:2:0: refused before anything is allocated.
        QTest::newRow("larger than the ceiling")
            << QList{streamHeader(8192, 8192)} << QList<QSize>() << QList<QRgb>() << Fault::tooLarge
            << false;
        // The first picture counts here because it came in a chunk of its own, before the fault.
        QTest::newRow("a later header larger than the ceiling")
            << QList{head + dark, streamHeader(8192, 8192) + dark} << QList{QSize(8, 6)}
            << QList{black} << Fault::tooLarge << false;
        // The second chunk is a valid stream, but a reader that has met a fault stays at it.
        QTest::newRow("nothing after a fault")
            << QList{QByteArray("garbage\n"), head + dark} << QList<QSize>() << QList<QRgb>()
            << Fault::malformed << false;
    }

    void stream()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QSize>, sizes);
        QFETCH(QList<QRgb>, pixels);
        QFETCH(Fault, fault);
        QFETCH(bool, midPicture);
        const Outcome outcome = read(chunks);
        QCOMPARE(outcome.sizes, sizes);
        QCOMPARE(outcome.firstPixels, pixels);
        QCOMPARE(outcome.fault, fault);
        QCOMPARE(outcome.midPicture, midPicture);
    }

    // Saturated red in BT.601 studio range: its green shows which matrix and range were used.
    void colour_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("sourceMatrix"); // -1: not known
        QTest::addColumn<int>("green");

        // With Y 81, U 90 and V 240, limited BT.601 gives green 1.164 × 65 - 0.813 × 112 + 0.392 ×
        // 38, just below 0 and so clamped to 0.
        QTest::newRow("below 720 lines: BT.601") << QByteArray(" C420mpeg2") << 360 << -1 << 0;
        // BT.709 weighs the same samples differently: 1.164 × 65 - 0.533 × 112 + 0.213 × 38 is
        // about 24.
        QTest::newRow("720 lines: BT.709") << QByteArray(" C420mpeg2") << 720 << -1 << 24;
        // Full range leaves luma unscaled: 81 - 0.714 × 112 + 0.344 × 38 is about 14.
        QTest::newRow("full range") << QByteArray(" C420jpeg XCOLORRANGE=FULL") << 360 << -1 << 14;
        QTest::newRow("limited range said")
            << QByteArray(" C420jpeg XCOLORRANGE=LIMITED") << 360 << -1 << 0;
        // A scaled-down HD camera: its source's matrix, not its own lines, decides.
        QTest::newRow("HD source shown small")
            << QByteArray(" C420jpeg") << 360 << int(ColourMatrix::bt709) << 24;
        // The reverse case: 720 lines alone would choose BT.709 and give 24, but the source's
        // matrix wins.
        QTest::newRow("SD source")
            << QByteArray(" C420jpeg") << 720 << int(ColourMatrix::bt601) << 0;
    }

    void colour()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, height);
        QFETCH(int, sourceMatrix);
        QFETCH(int, green);
        const Outcome outcome =
            read({streamHeader(2, height, header) + picture(2, height, 81, 90, 240)},
                 [sourceMatrix]() -> std::optional<ColourMatrix> {
                     // Without an answer from the source, the reader falls back on the picture's
                     // own height.
                     if (sourceMatrix < 0)
                         return std::nullopt;
                     return ColourMatrix(sourceMatrix);
                 });
        QCOMPARE(outcome.firstPixels.size(), 1);
        const QRgb pixel = outcome.firstPixels.first();
        // Full range gives the least red, about 238, and the most blue, about 14, which sets these
        // limits. A tolerance of 4 keeps the expected greens 0, 14 and 24 apart.
        QVERIFY2(qRed(pixel) >= 235, qPrintable(QString::number(qRed(pixel))));
        QVERIFY2(qAbs(qGreen(pixel) - green) <= 4, qPrintable(QString::number(qGreen(pixel))));
        QVERIFY2(qBlue(pixel) <= 20, qPrintable(QString::number(qBlue(pixel))));
    }
};

VARNO_TEST_GUILESS_MAIN(TestRawPictureReader)
#include "test_raw_picture_reader.moc"
