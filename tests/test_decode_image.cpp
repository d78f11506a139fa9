/*
 * Checks that decodeImage turns JPEG bytes into a picture of the right size, turn and colours, or
 * into a null image when the bytes are damaged or the picture is too large. The tests draw simple
 * coloured shapes, encode them, alter the bytes where needed, and then sample a few pixels of the
 * result. Colours are sorted into coarse hues, so the losses of JPEG do not matter. Most cases run
 * with and without a bound on the longer side, as both ways of decoding must agree on what is
 * acceptable. The last test runs sound and broken pictures side by side on several threads.
 */
#include "frames/decode_image.h"
#include "support/jpeg_samples.h"
#include "support/test_main.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Three vertical bands, red, green and blue, over a soft gradient so the encoder has detail.
QImage bands(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Integer division gives 0, 1 or 2. At a width of 640, x = 213 gives 639 / 640 = 0 and
            // x = 214 gives 642 / 640 = 1.
            const int band = 3 * x / size.width();
            // Runs from 0 to 39, well under the limit of 90 that hueAt() takes as low, so the
            // gradient does not disturb the hue.
            const int shade = 40 * y / size.height();
            line[x] =
                qRgb(band == 0 ? 220 : shade, band == 1 ? 220 : shade, band == 2 ? 220 : shade);
        }
    }
    return image;
}

enum class Hue { red, green, blue, yellow, grey };

// Needs each channel clearly high or clearly low; values from 90 to 160 count as neither, and a
// mix that fits no case comes back as grey. A pixel of the red band, about (220, 20, 20), lands
// well inside the limits even after lossy encoding.
Hue hueAt(const QImage& image, QPoint at)
{
    const QColor c = image.pixelColor(at);
    const auto high = [](int v) { return v > 160; };
    const auto low = [](int v) { return v < 90; };
    if (high(c.red()) && high(c.green()) && low(c.blue())) {
        return Hue::yellow;
    }
    if (high(c.red()) && low(c.green()) && low(c.blue())) {
        return Hue::red;
    }
    if (low(c.red()) && high(c.green()) && low(c.blue())) {
        return Hue::green;
    }
    if (low(c.red()) && low(c.green()) && high(c.blue())) {
        return Hue::blue;
    }
    return Hue::grey;
}

QByteArray bandsJpeg(QSize size)
{
    return encodeJpeg(bands(size));
}

} // namespace

class TestDecodeImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void size_data();
    void size();
    void orientation_data();
    void orientation();
    void undecodable_data();
    void undecodable();
    void tablesDoNotCarryOver();
    void paddingBeforeEnd_data();
    void paddingBeforeEnd();
    void pixelLimit_data();
    void pixelLimit();
    void concurrentDecodes();
};

void TestDecodeImage::size_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("subsampling");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<std::optional<int>>("bound");
    QTest::addColumn<QSize>("expected");

    // Typed, because a row value must have exactly the type of its column; a bare std::nullopt
    // would not.
    const auto none = std::optional<int>();
    QTest::newRow("1920x1080 to 640")
        << QSize(1920, 1080) << int(TJSAMP_420) << false << std::optional(640) << QSize(640, 360);
    QTest::newRow("1920x1080 unbounded")
        << QSize(1920, 1080) << int(TJSAMP_420) << false << none << QSize(1920, 1080);
    // libjpeg scales in eighths: 3/8 of 1920 is 720 and 4/8 is 960, so 800 cannot come from its
    // scaling alone. The 1280 to 960 row below is exactly 6/8.
    QTest::newRow("1920x1080 to 800")
        << QSize(1920, 1080) << int(TJSAMP_420) << false << std::optional(800) << QSize(800, 450);
    QTest::newRow("1280x720 to 960")
        << QSize(1280, 720) << int(TJSAMP_420) << false << std::optional(960) << QSize(960, 540);
    QTest::newRow("portrait") << QSize(720, 1280) << int(TJSAMP_420) << false << std::optional(960)
                              << QSize(540, 960);
    // A bound only shrinks: a smaller picture keeps its size.
    QTest::newRow("smaller than bound")
        << QSize(320, 240) << int(TJSAMP_420) << false << std::optional(640) << QSize(320, 240);
    QTest::newRow("equal to bound")
        << QSize(640, 480) << int(TJSAMP_420) << false << std::optional(640) << QSize(640, 480);
    // 479 * 100 / 641 is 74.7, so the shorter side must be rounded to 75 and not cut to 74.
    QTest::newRow("odd sizes") << QSize(641, 479) << int(TJSAMP_420) << false << std::optional(100)
                               << QSize(100, 75);
    // One eighth of 2000 is still 250, so a further reduction to 100 is needed after the smallest
    // eighth.
    QTest::newRow("more than eight times the bound")
        << QSize(2000, 1000) << int(TJSAMP_420) << false << std::optional(100) << QSize(100, 50);
    QTest::newRow("4:2:2") << QSize(1920, 1080) << int(TJSAMP_422) << false << std::optional(640)
                           << QSize(640, 360);
    QTest::newRow("4:4:4") << QSize(1920, 1080) << int(TJSAMP_444) << false << std::optional(640)
                           << QSize(640, 360);
    QTest::newRow("progressive") << QSize(1920, 1080) << int(TJSAMP_420) << true
                                 << std::optional(640) << QSize(640, 360);
    QTest::newRow("bound 0 counts as none")
        << QSize(320, 240) << int(TJSAMP_420) << false << std::optional(0) << QSize(320, 240);
}

void TestDecodeImage::size()
{
    QFETCH(QSize, source);
    QFETCH(int, subsampling);
    QFETCH(bool, progressive);
    QFETCH(std::optional<int>, bound);
    QFETCH(QSize, expected);

    const QByteArray jpeg = encodeJpeg(bands(source), subsampling, progressive);
    QVERIFY(!jpeg.isEmpty());
    const QImage image = decodeImage(jpeg, bound);
    QCOMPARE(image.size(), expected);
    // Both formats hold 32 bits a pixel, which the cast to QRgb further down relies on.
    QVERIFY(image.format() == QImage::Format_RGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied);

    // The bands land where they were, in the right colours, and opaque in memory too.
    const int y = expected.height() / 2;
    // The middles of the three bands. At a width of 640 these are x = 106, 320 and 533, far from
    // the band edges near 213 and 427.
    QCOMPARE(hueAt(image, {expected.width() / 6, y}), Hue::red);
    QCOMPARE(hueAt(image, {expected.width() / 2, y}), Hue::green);
    QCOMPARE(hueAt(image, {expected.width() * 5 / 6, y}), Hue::blue);
    for (int x : {0, expected.width() / 2, expected.width() - 1}) {
        // Read from memory and not through pixelColor(), which reports an RGB32 pixel as opaque
        // whatever its top byte holds.
        QCOMPARE(qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]), 255);
    }
}

void TestDecodeImage::orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<std::optional<int>>("bound");
    QTest::addColumn<QSize>("expected");
    // Corners, clockwise from top-left, where the stored top-left red block and top-right green
    // block must appear.
    QTest::addColumn<int>("redCorner");
    QTest::addColumn<int>("greenCorner");

    const std::optional<int> bound(80);
    const QSize wide(80, 40), tall(40, 80);
    // Corner 0 is top-left, 1 top-right, 2 bottom-right and 3 bottom-left. Orientation 6, for
    // example, is a quarter turn clockwise: red moves from 0 to 1 and green from 1 to 2.
    // Orientations 5 to 8 swap width and height, hence the tall size.
    QTest::newRow("1 upright") << 1 << false << bound << wide << 0 << 1;
    QTest::newRow("2 mirrored") << 2 << false << bound << wide << 1 << 0;
    QTest::newRow("3 upside down") << 3 << true << bound << wide << 2 << 3;
    QTest::newRow("4 flipped") << 4 << false << bound << wide << 3 << 2;
    QTest::newRow("5 transposed") << 5 << true << bound << tall << 0 << 3;
    QTest::newRow("6 little-endian") << 6 << false << bound << tall << 1 << 2;
    QTest::newRow("6 big-endian") << 6 << true << bound << tall << 1 << 2;
    QTest::newRow("7 transversed") << 7 << false << bound << tall << 2 << 1;
    QTest::newRow("8 little-endian") << 8 << false << bound << tall << 3 << 0;
    QTest::newRow("8 big-endian") << 8 << true << bound << tall << 3 << 0;
    // 160x80 is already within 400, so nothing is scaled, but the picture must still be turned.
    QTest::newRow("8 below the bound")
        << 8 << false << std::optional(400) << QSize(80, 160) << 3 << 0;
    // Without a bound the orientation tag is left unapplied: size and corners are those of the
    // stored picture.
    QTest::newRow("6 unbounded stays as stored")
        << 6 << false << std::optional<int>() << QSize(160, 80) << 0 << 1;
}

void TestDecodeImage::orientation()
{
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QFETCH(std::optional<int>, bound);
    QFETCH(QSize, expected);
    QFETCH(int, redCorner);
    QFETCH(int, greenCorner);

    QImage stored(160, 80, QImage::Format_RGB32);
    // Qt::gray is (160, 160, 164): red and green are too bright to count as low, so this
    // background comes out as grey in hueAt().
    stored.fill(Qt::gray);
    QPainter painter(&stored);
    painter.fillRect(0, 0, 32, 32, Qt::red);
    painter.fillRect(128, 0, 32, 32, Qt::green);
    painter.end();
    // 4:4:4 keeps colour at full resolution, so the small blocks do not bleed at their edges.
    const QByteArray jpeg =
        withExifOrientation(encodeJpeg(stored, TJSAMP_444), orientation, bigEndian);

    const QImage image = decodeImage(jpeg, bound);
    QCOMPARE(image.size(), expected);
    // Halving 160 to 80 shrinks the blocks from 32 to 16 pixels, so a sample 4 pixels in from the
    // edges falls well inside one.
    const int w = image.width(), h = image.height(), in = 4;
    // Clockwise from top-left, in step with the corner numbers of the data rows.
    const QPoint corners[] = {
        {in, in}, {w - 1 - in, in}, {w - 1 - in, h - 1 - in}, {in, h - 1 - in}};
    for (int corner = 0; corner < 4; ++corner) {
        // The two corners without a block must be grey, which catches a picture that shows a block
        // twice or in the wrong place.
        const Hue expectedHue = corner == redCorner     ? Hue::red
                                : corner == greenCorner ? Hue::green
                                                        : Hue::grey;
        QCOMPARE(hueAt(image, corners[corner]), expectedHue);
    }
}

void TestDecodeImage::undecodable_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray sound = bandsJpeg({640, 480});
    const qsizetype scan = scanDataStart(sound);
    QVERIFY(scan > 0);

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("<html><body>Unauthorized</body></html>");
    QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2);
    // Stops right where the scan data begins: the size can be read, but there are no pixels.
    QTest::newRow("headers only") << sound.left(scan);
    QTest::newRow("cut at half") << sound.left(sound.size() / 2);
    // Nine tenths are there, so most rows could be shown; a partly filled picture still counts as
    // a failure.
    QTest::newRow("cut before the last rows") << sound.left(sound.size() * 9 / 10);
    // With its end marker in place the file looks complete, so the loss can only be noticed from
    // the scan data running out.
    QTest::newRow("half the scan, then end marker")
        << sound.left(scan + (sound.size() - scan) / 2) + QByteArray("\xFF\xD9", 2);

    QByteArray scrambled = sound;
    // A fixed seed gives the same damage on each run.
    std::mt19937 random(7);
    // Starts a third of the way into the scan, leaving the headers, the first rows and the end
    // marker as they were.
    for (qsizetype i = scan + (sound.size() - scan) / 3; i < sound.size() * 2 / 3; ++i) {
        scrambled[i] = char(random() % 0xFF); // never 0xFF: no new markers
    }
    QTest::newRow("scrambled scan data") << scrambled;

    QByteArray missingTable = sound;
    const qsizetype frame = missingTable.indexOf("\xFF\xC0");
    QVERIFY(frame > 0);
    // From the baseline frame marker: 2 bytes of marker, 2 of length, 6 of precision, height,
    // width and component count, then the component's id and sampling byte. The next byte picks
    // the table, and 3 names one the encoder has not written.
    missingTable[frame + 2 + 2 + 6 + 2] = '\x03'; // first component's quantisation table
    QTest::newRow("undefined quantisation table") << missingTable;
}

void TestDecodeImage::undecodable()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(decodeImage(bytes, std::nullopt).isNull());
    // Once more with a bound, since damage has to be caught when scaling down too.
    QVERIFY(decodeImage(bytes, 200).isNull());
}

void TestDecodeImage::tablesDoNotCarryOver()
{
    // A picture without quantisation tables cannot be decoded, even right after one that had
    // them on the same thread.
    const QByteArray sound = bandsJpeg({320, 240});
    QByteArray withoutTables = sound;
    // Cuts out each table segment until none is found and indexOf() gives -1. The length is
    // big-endian and counts itself but not the marker, hence the extra 2: bytes 00 43 mean 67, so
    // 69 bytes go. The casts keep bytes above 0x7F from turning negative.
    for (qsizetype at; (at = withoutTables.indexOf("\xFF\xDB")) > 0;) {
        withoutTables.remove(
            at, 2 + (uint8_t(withoutTables[at + 2]) << 8 | uint8_t(withoutTables[at + 3])));
    }
    // The order matters: the sound picture goes first, so that its tables are there to be wrongly
    // reused by the next call. The pair is repeated with a bound.
    QVERIFY(!decodeImage(sound, std::nullopt).isNull());
    QVERIFY(decodeImage(withoutTables, std::nullopt).isNull());
    QVERIFY(!decodeImage(sound, 160).isNull());
    QVERIFY(decodeImage(withoutTables, 160).isNull());
}

void TestDecodeImage::paddingBeforeEnd_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    QTest::newRow("progressive") << true;
}

void TestDecodeImage::paddingBeforeEnd()
{
    QFETCH(bool, progressive);
    // Some webcams pad their pictures between the last scan and the end marker; libjpeg warns
    // about those bytes although every pixel is there.
    QByteArray jpeg = encodeJpeg(bands({320, 240}), TJSAMP_420, progressive);
    // The end marker is the last two bytes, so the zeros land just before it.
    jpeg.insert(jpeg.size() - 2, QByteArray(16, '\0'));
    for (const auto& [bound, expected] : {std::pair{std::optional<int>(), QSize(320, 240)},
                                          {std::optional(160), QSize(160, 120)}}) {
        const QImage image = decodeImage(jpeg, bound);
        QCOMPARE(image.size(), expected);
        // Sampled close to the top here and close to the bottom on the next line, so a picture
        // whose last rows were dropped because of the padding would fail.
        QCOMPARE(hueAt(image, {expected.width() / 6, 2}), Hue::red);
        QCOMPARE(hueAt(image, {expected.width() * 5 / 6, expected.height() - 2}), Hue::blue);
    }
}

void TestDecodeImage::pixelLimit_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<std::optional<int>>("bound");
    QTest::addColumn<bool>("decodes");

    // Flat pictures this large really decode, so only the limit can turn them away.
    QTest::newRow("99.9 MP") << QSize(10000, 9992) << std::optional(100) << true;
    // The result would be tiny, yet it is refused: the limit counts the pixels stored, 10000 *
    // 10008 = 100,080,000, not those returned.
    QTest::newRow("100.1 MP bounded") << QSize(10000, 10008) << std::optional(100) << false;
    QTest::newRow("100.1 MP unbounded") << QSize(10008, 10000) << std::optional<int>() << false;
    // 65500 * 65500 is 4,290,250,000, more than a signed 32-bit int can hold, so this row also
    // catches a pixel count that overflows and slips under the limit.
    QTest::newRow("largest JPEG") << QSize(65500, 65500) << std::optional(100) << false;
}

void TestDecodeImage::pixelLimit()
{
    QFETCH(QSize, source);
    QFETCH(std::optional<int>, bound);
    QFETCH(bool, decodes);

    const QImage image = decodeImage(flatGreyJpeg(source.width(), source.height()), bound);
    QCOMPARE(!image.isNull(), decodes);
    if (decodes) {
        // The bound may be read here because the one row that decodes has one.
        QCOMPARE(std::max(image.width(), image.height()), *bound);
    }
}

void TestDecodeImage::concurrentDecodes()
{
    const QByteArray large = bandsJpeg({1280, 720});
    const QByteArray broken = large.left(large.size() / 2);
    // Decoded alone, before the threads start, as the picture to compare with.
    const QImage expected = decodeImage(large, 320);
    QVERIFY(!expected.isNull());

    // Each worker alternates sound and broken pictures, so a decoder shared between threads
    // would see its state torn.
    QList<int> jobs(64);
    std::iota(jobs.begin(), jobs.end(), 0);
    // Blocks until all 64 jobs are done, so the lambda may hold the local pictures by reference.
    // The jobs return a bool and leave the checking to the test's own thread.
    const QList<bool> results = QtConcurrent::blockingMapped(jobs, [&](int job) {
        // Odd jobs take the broken picture and must get a null image; even jobs must match the
        // reference pixel for pixel.
        if (job % 2) {
            return decodeImage(broken, 320).isNull();
        }
        return decodeImage(large, 320) == expected;
    });
    QVERIFY(std::all_of(results.begin(), results.end(), [](bool ok) { return ok; }));
}

VARNO_TEST_GUILESS_MAIN(TestDecodeImage)
#include "test_decode_image.moc"
