/*
 * Feeds exifOrientation() JPEG files assembled in memory and compares the orientation it reads.
 * One real encoded picture serves as the base; the rows insert Exif segments into it, well formed
 * or damaged in one place. Values 1 to 8 must come back as stored, and whatever is missing, out of
 * range or cut short must give 1, the upright orientation.
 */
#include "frames/exif_orientation.h"
#include "support/jpeg_samples.h"

#include <QTest>

class TestExifOrientation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orientation_data();
    void orientation();
};

void TestExifOrientation::orientation_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("expected");

    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QByteArray plain = encodeJpeg(image);
    QVERIFY(!plain.isEmpty());
    // Wraps a TIFF block as an Exif payload in an APP1 segment (marker E1), so that a row can
    // damage the TIFF bytes first.
    const auto app1 = [](const QByteArray& tiff) { return jpegSegment(0xE1, exifPayload(tiff)); };

    // Sixteen rows: each valid value in both byte orders.
    for (int value = 1; value <= 8; ++value) {
        for (bool bigEndian : {false, true}) {
            QTest::addRow("%d %s", value, bigEndian ? "big-endian" : "little-endian")
                << withExifOrientation(plain, value, bigEndian) << value;
        }
    }
    QTest::newRow("no EXIF") << plain << 1;
    QTest::newRow("LONG value") << insertAfterSoi(plain, app1(orientationTiff(6, true, 4))) << 6;
    QTest::newRow("value 0") << withExifOrientation(plain, 0) << 1;
    QTest::newRow("value 9") << withExifOrientation(plain, 9) << 1;
    // XMP uses the same APP1 marker and lands in front of the Exif segment here, so the search
    // must go on past an APP1 segment that is not Exif.
    QTest::newRow("after an XMP segment")
        << insertAfterSoi(withExifOrientation(plain, 8),
                          jpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"))
        << 8;
    QTest::newRow("fill bytes before the segment")
        << insertAfterSoi(plain, "\xFF\xFF" + app1(orientationTiff(3, false))) << 3;

    // Bytes after the start of the scan are picture data; even a perfect Exif segment there must
    // be ignored.
    const qsizetype scan = scanDataStart(plain);
    QByteArray inScan = plain;
    inScan.insert(scan, app1(orientationTiff(6, false)));
    QTest::newRow("after the scan starts") << inScan << 1;

    // Byte 2 is the low byte of the little-endian magic number, so 42 becomes 43.
    QByteArray badMagic = orientationTiff(6, false);
    badMagic[2] = 43;
    QTest::newRow("bad TIFF magic") << insertAfterSoi(plain, app1(badMagic)) << 1;

    // Big-endian, so byte 4 is the highest of the offset: it becomes about two thousand million,
    // which also tests the bounds arithmetic.
    QByteArray farIfd = orientationTiff(6, true);
    farIfd[4] = '\x7F'; // IFD offset far past the segment
    QTest::newRow("IFD outside the segment") << insertAfterSoi(plain, app1(farIfd)) << 1;

    QByteArray manyEntries = orientationTiff(6, false);
    manyEntries[8] = '\xFF';  // entry count 255, only one entry present
    manyEntries[10] = '\x13'; // and that one is another tag
    QTest::newRow("entry count past the end") << insertAfterSoi(plain, app1(manyEntries)) << 1;

    // 8 header bytes and 2 count bytes leave only 6 of the entry's 12.
    const QByteArray cutTiff = orientationTiff(6, false).left(16); // entry cut in the middle
    QTest::newRow("entry cut short") << insertAfterSoi(plain, app1(cutTiff)) << 1;

    QByteArray longSegment = app1(orientationTiff(6, false));
    longSegment[2] = '\x7F'; // length runs past the end of the file
    QTest::newRow("segment longer than the file") << plain.left(2) + longSegment << 1;

    // The explicit length keeps the zero bytes, which would otherwise end the string.
    QTest::newRow("not a JPEG") << QByteArray("Exif\0\0II*\0", 10) << 1;
    QTest::newRow("empty") << QByteArray() << 1;
}

void TestExifOrientation::orientation()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, expected);
    QCOMPARE(exifOrientation(jpeg), expected);
}

QTEST_GUILESS_MAIN(TestExifOrientation)
#include "test_exif_orientation.moc"
