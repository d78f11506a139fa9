/*
 * Feeds readJpegHeader() encoded and hand-built JPEG bytes and checks the orientation and
 * singleScan fields of its result. The orientation rows start from one grey picture and insert or
 * damage an EXIF segment; absent, damaged or misplaced data must read as 1. The scan rows mix
 * encoder output with short marker sequences that stop after the scan header. init() turns a Qt
 * warning into a failure, so bad input has to be handled silently.
 */
#include "frames/jpeg_header.h"
#include "support/jpeg_samples.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

class TestJpegHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void orientation_data();
    void orientation();
    void scans_data();
    void scans();
};

void TestJpegHeader::orientation_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("expected");

    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QByteArray plain = encodeJpeg(image);
    QVERIFY(!plain.isEmpty());
    const auto app1 = [](const QByteArray& tiff) { return jpegSegment(0xE1, exifPayload(tiff)); };

    for (int value = 1; value <= 8; ++value) {
        for (bool bigEndian : {false, true}) {
            QTest::addRow("%d %s", value, bigEndian ? "big-endian" : "little-endian")
                << withExifOrientation(plain, value, bigEndian) << value;
        }
    }
    QTest::newRow("no EXIF") << plain << 1;
    QTest::newRow("LONG value") << insertAfterSoi(plain, app1(orientationTiff(6, true, 4))) << 6;
    // Orientations run from 1 to 8, so 0 and 9 are the nearest values outside the range and fall
    // back to 1.
    QTest::newRow("value 0") << withExifOrientation(plain, 0) << 1;
    QTest::newRow("value 9") << withExifOrientation(plain, 9) << 1;
    // XMP uses the same APP1 marker as EXIF, so the search has to go on past the first E1 segment.
    QTest::newRow("after an XMP segment")
        << insertAfterSoi(withExifOrientation(plain, 8),
                          jpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"))
        << 8;
    QTest::newRow("fill bytes before the segment")
        << insertAfterSoi(plain, "\xFF\xFF" + app1(orientationTiff(3, false))) << 3;

    // Headers end where the scan begins, so a well-formed EXIF segment placed there must be
    // ignored.
    const qsizetype scan = scanDataStart(plain);
    QByteArray inScan = plain;
    inScan.insert(scan, app1(orientationTiff(6, false)));
    QTest::newRow("after the scan starts") << inScan << 1;

    QByteArray badMagic = orientationTiff(6, false);
    badMagic[2] = 43;
    QTest::newRow("bad TIFF magic") << insertAfterSoi(plain, app1(badMagic)) << 1;

    // In big-endian order byte 4 is the top byte of the offset, so one changed byte gives at least
    // 0x7F000000.
    QByteArray farIfd = orientationTiff(6, true);
    farIfd[4] = '\x7F'; // IFD offset far past the segment
    QTest::newRow("IFD outside the segment") << insertAfterSoi(plain, app1(farIfd)) << 1;

    // The entry count is at byte 8 and the first tag at byte 10. With the tag changed, the search
    // moves on to entries that are not there.
    QByteArray manyEntries = orientationTiff(6, false);
    manyEntries[8] = '\xFF';  // entry count 255, only one entry present
    manyEntries[10] = '\x13'; // and that one is another tag
    QTest::newRow("entry count past the end") << insertAfterSoi(plain, app1(manyEntries)) << 1;

    // An entry takes 12 bytes, here from byte 10, so 16 bytes leave only its first 6 and no value.
    const QByteArray cutTiff = orientationTiff(6, false).left(16); // entry cut in the middle
    QTest::newRow("entry cut short") << insertAfterSoi(plain, app1(cutTiff)) << 1;

    // Byte 2 is the high byte of the segment length, which now claims at least 32512 bytes.
    QByteArray longSegment = app1(orientationTiff(6, false));
    longSegment[2] = '\x7F'; // length runs past the end of the file
    QTest::newRow("segment longer than the file") << plain.left(2) + longSegment << 1;

    QTest::newRow("not a JPEG") << QByteArray("Exif\0\0II*\0", 10) << 1;
    QTest::newRow("empty") << QByteArray() << 1;
}

void TestJpegHeader::orientation()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, expected);
    QCOMPARE(readJpegHeader(jpeg).orientation, expected);
}

void TestJpegHeader::scans_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("singleScan");

    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QByteArray soi("\xFF\xD8", 2);
    const QByteArray frame3("\x08\x00\x10\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15);

    QTest::newRow("baseline") << encodeJpeg(image) << true;
    QTest::newRow("progressive") << encodeJpeg(image, TJSAMP_420, true) << false;
    QTest::newRow("greyscale") << encodeJpeg(image, TJSAMP_GRAY) << true;
    // The frame declares three components but this scan header lists one, so further scans would
    // have to follow.
    QTest::newRow("one scan per component")
        << soi + jpegSegment(0xC0, frame3) +
               jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6))
        << false;
    QTest::newRow("all components in the first scan")
        << soi + jpegSegment(0xC1, frame3) +
               jpegSegment(0xDA, QByteArray("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10))
        << true;
    // C4 lies among the frame markers but carries Huffman tables. The progressive C2 frame must
    // stay in force, and such a picture is not complete after one scan even if that names all
    // three components.
    QTest::newRow("huffman table is no frame")
        << soi + jpegSegment(0xC2, frame3) + jpegSegment(0xC4, QByteArray(17, '\0')) +
               jpegSegment(0xDA, QByteArray("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10))
        << false;
}

void TestJpegHeader::scans()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, singleScan);
    QCOMPARE(readJpegHeader(jpeg).singleScan, singleScan);
}

VARNO_TEST_GUILESS_MAIN(TestJpegHeader)
#include "test_jpeg_header.moc"
