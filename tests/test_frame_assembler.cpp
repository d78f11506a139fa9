/*
 * Feeds FrameAssembler byte chunks made from freshly encoded solid-colour JPEGs and checks what
 * its callback delivers. The colour of a picture shows which of several inputs came out, so each
 * expected result shrinks to one letter per chunk. One test covers choosing, skipping and joining
 * pictures across chunks, the other the size limit given at construction.
 */
#include "frames/frame_assembler.h"
#include "support/jpeg_samples.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray picture(QColor colour, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encodeJpeg(image);
}

// Cut in the middle of its scan but closed with an end marker, so the parser still delivers it.
QByteArray damaged(const QByteArray& jpeg)
{
    // Headers and tables before the scan stay whole; only the first half of the compressed data is
    // kept, so the damage shows up in decoding, not in parsing.
    const qsizetype scan = scanDataStart(jpeg);
    return jpeg.left(scan + (jpeg.size() - scan) / 2) + QByteArray("\xFF\xD9", 2);
}

QByteArray part(const QByteArray& jpeg)
{
    return "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n";
}

// R, G, B for a delivered picture of that colour, '?' for any other, '-' for no call.
char letter(const QImage& image)
{
    // JPEG is lossy, so the centre pixel is matched with a margin: (254, 0, 0) still counts as
    // red.
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 200 && c.green() < 50 && c.blue() < 50) {
        return 'R';
    }
    if (c.red() < 50 && c.green() > 200 && c.blue() < 50) {
        return 'G';
    }
    if (c.red() < 50 && c.green() < 50 && c.blue() > 200) {
        return 'B';
    }
    return '?';
}

} // namespace

class TestFrameAssembler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row; a warning logged while a damaged picture is decoded fails the row
    // too.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void deliveries_data();
    void deliveries();
    void size_data();
    void size();
};

void TestFrameAssembler::deliveries_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    // One letter per chunk: the colour of the picture that chunk delivered, or '-' for none.
    QTest::addColumn<QString>("expected");

    const QByteArray red = picture(Qt::red), green = picture(Qt::green), blue = picture(Qt::blue);
    QVERIFY(!red.isEmpty() && !green.isEmpty() && !blue.isEmpty());
    const qsizetype half = red.size() / 2;

    // Only the newest picture of a chunk is delivered; red and green are dropped.
    QTest::newRow("three pictures in one chunk") << QList<QByteArray>{red + green + blue} << "B";
    QTest::newRow("multipart body")
        << QList<QByteArray>{part(red) + part(green) + part(blue)} << "B";
    QTest::newRow("newest damaged, previous sound")
        << QList<QByteArray>{red + green + damaged(blue)} << "G";
    QTest::newRow("only damaged pictures")
        << QList<QByteArray>{damaged(red) + damaged(green)} << "-";
    QTest::newRow("no picture") << QList<QByteArray>{"--frame\r\nContent-Type: image/jpeg\r\n\r\n"}
                                << "-";
    // The first chunk holds half of red and gives '-', the second completes red and starts green,
    // the third completes green.
    QTest::newRow("picture across chunks")
        << QList<QByteArray>{red.left(half), red.mid(half) + green.left(half), green.mid(half)}
        << "-RG";
    QTest::newRow("damaged chunk, then a sound one")
        << QList<QByteArray>{damaged(red), part(green)} << "-G";
}

void TestFrameAssembler::deliveries()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, expected);

    QList<QImage> frames;
    FrameAssembler assembler(std::nullopt, [&](QImage image) { frames.append(image); });
    QString delivered;
    for (const QByteArray& chunk : chunks) {
        // Cleared per chunk while the assembler lives on, so a letter belongs to the chunk just
        // fed.
        frames.clear();
        assembler.feed(chunk);
        QVERIFY2(frames.size() <= 1, "more than one picture for one chunk");
        delivered += frames.isEmpty() ? QChar('-') : QChar(letter(frames.first()));
    }
    QCOMPARE(delivered, expected);
}

void TestFrameAssembler::size_data()
{
    QTest::addColumn<std::optional<int>>("maxPixelSize");
    QTest::addColumn<QSize>("expected");

    // The longer side is bounded and the ratio kept: 1080 * 640 / 1920 = 360.
    QTest::newRow("bounded") << std::optional(640) << QSize(640, 360);
    QTest::newRow("full size") << std::optional<int>() << QSize(1920, 1080);
}

void TestFrameAssembler::size()
{
    QFETCH(std::optional<int>, maxPixelSize);
    QFETCH(QSize, expected);

    QList<QImage> frames;
    FrameAssembler assembler(maxPixelSize, [&](QImage image) { frames.append(image); });
    assembler.feed(picture(Qt::blue, {1920, 1080}));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().size(), expected);
}

VARNO_TEST_GUILESS_MAIN(TestFrameAssembler)
#include "test_frame_assembler.moc"
