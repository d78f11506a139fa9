// Captured frames become paintable pictures of the right colour, size and format.

#include "stream/video_frame_image.h"
#include "support/test_main.h"
#include "support/video_frames.h"

#include <QRegularExpression>
#include <QTest>

// addColumn() and QFETCH pass the format through Qt's meta-type system.
Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)

class TestVideoFrameImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void knownColourSurvives_data()
    {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
        QTest::addColumn<QColor>("colour");
        // Orange: every channel different, so swapped channels or chroma planes show.
        const QColor orange(255, 128, 0);
        using F = QVideoFrameFormat;
        // The first pair is spelled out because the list's element type is deduced from it; the
        // bare braces after it convert to that type.
        for (auto [name, format] : {std::pair{"YUYV", F::Format_YUYV},
                                    {"UYVY", F::Format_UYVY},
                                    {"NV12", F::Format_NV12},
                                    {"NV21", F::Format_NV21},
                                    {"I420", F::Format_YUV420P},
                                    {"YV12", F::Format_YV12},
                                    {"BGRA", F::Format_BGRA8888},
                                    {"BGRX", F::Format_BGRX8888},
                                    {"ARGB", F::Format_ARGB8888},
                                    {"RGBA", F::Format_RGBA8888},
                                    {"ABGR", F::Format_ABGR8888}})
            QTest::newRow(name) << format << orange;
        // Y8 holds brightness only, so orange could not survive; a grey with three equal channels
        // can.
        QTest::newRow("grey") << F::Format_Y8 << QColor(90, 90, 90);
    }

    void knownColourSurvives()
    {
        QFETCH(QVideoFrameFormat::PixelFormat, format);
        QFETCH(QColor, colour);
        // Both sides are even, so formats that halve the chroma get whole planes, 32x18 here.
        const QSize size(64, 36);
        const QVideoFrame frame = solidVideoFrame(format, size, colour);
        QVERIFY(frame.isValid());

        const QImage image = imageFromVideoFrame(frame);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // The two opposite corners and a point near the middle; a wrong row length would shift the
        // later ones.
        for (const QPoint at : {QPoint(0, 0), QPoint(31, 17), QPoint(63, 35)}) {
            const QColor seen = image.pixelColor(at);
            // The worst channel decides. Orange seen as (253, 129, 3) is off by 2, 1 and 3, so
            // `off` is 3 and passes; the tolerance leaves room for rounding in the YUV conversion.
            const int off = std::max({std::abs(seen.red() - colour.red()),
                                      std::abs(seen.green() - colour.green()),
                                      std::abs(seen.blue() - colour.blue())});
            QVERIFY2(
                off <= 4,
                qPrintable(QStringLiteral("%1 at %2,%3").arg(seen.name()).arg(at.x()).arg(at.y())));
        }
    }

    // A default-constructed frame holds no data, and the answer must be a null image without any
    // warning, since init() makes warnings fail.
    void unreadableFrameGivesNoPicture() { QVERIFY(imageFromVideoFrame(QVideoFrame()).isNull()); }
};

VARNO_TEST_GUILESS_MAIN(TestVideoFrameImage)
#include "test_video_frame_image.moc"
