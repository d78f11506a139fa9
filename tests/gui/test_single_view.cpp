/*
 * Checks where the single camera view places its picture and what it paints there. A fixture makes
 * a stream controller, the view is built on the controller's raw pointer, and the tests compare
 * sizes, rectangles or grabbed pixels. The picture's shape comes either from a stored aspect
 * setting or from an image handed to the stream's sink. The view is declared after the controller,
 * so it is destroyed before the controller it points to.
 */
#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/single_view.h"
#include "popover/video_content.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestSingleView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends Qt's standard paths to test locations, away from the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test and each data row, so a Qt warning with any text fails the one that
    // caused it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // The height is width / aspect, up to 1.25 times the width; a taller picture is narrowed and
    // centred instead. For 3:4 at 400 wide, 400 / 0.75 = 533 exceeds 500, so the width becomes 500
    // * 0.75 = 375 and the left edge (400 - 375) / 2 = 12.5, cut to 12.
    void pictureBox_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QRect>("box");

        QTest::newRow("16:9") << 400.0 << 16.0 / 9.0 << QRect(0, 0, 400, 225);
        QTest::newRow("4:3") << 400.0 << 4.0 / 3.0 << QRect(0, 0, 400, 300);
        QTest::newRow("4:5 still full width") << 400.0 << 0.8 << QRect(0, 0, 400, 500);
        QTest::newRow("3:4") << 400.0 << 3.0 / 4.0 << QRect(12, 0, 375, 500);
        QTest::newRow("9:16 centred") << 400.0 << 9.0 / 16.0 << QRect(59, 0, 281, 500);
        QTest::newRow("0.1 laid out as 0.2") << 400.0 << 0.1 << QRect(150, 0, 100, 500);
        QTest::newRow("600 wide, 1:2") << 600.0 << 0.5 << QRect(112, 0, 375, 750);
        // 600 / (16 / 9) = 337.5, which is rounded up here, while the left edges above are rounded
        // down.
        QTest::newRow("600 wide, 16:9") << 600.0 << 16.0 / 9.0 << QRect(0, 0, 600, 338);
    }

    // The aspect comes the way a camera's remembered ratio does, which is never clamped.
    void pictureBox()
    {
        QFETCH(double, width);
        QFETCH(double, aspect);
        QFETCH(QRect, box);

        const CameraSource porch = camera(QStringLiteral("Porch"));
        PopoverFixture env({porch});
        // Stored before the stream starts. No picture is delivered in this test, so the box can
        // follow this value alone.
        env.settings->setValue(QStringLiteral("aspect.") + canonicalUuid(porch.id), aspect);
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);

        SingleView view(stream.get());
        view.setViewWidth(width);
        view.resize(view.sizeHint());
        view.show();

        QCOMPARE(view.sizeHint(), QSize(int(width), box.height()));
        QCOMPARE(view.pictureRect(), box);
        QCOMPARE(view.videoContent()->geometry(), box);
        stream->stop();
    }

    void newAspectAnnouncesNewSize()
    {
        const CameraSource porch = camera(QStringLiteral("Porch"));
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);
        SingleView view(stream.get());
        view.show();
        // Attached after show(), so announcements made while the view was set up are not counted.
        QSignalSpy resized(&view, &SingleView::preferredSizeChanged);

        env.sinkOf(*stream).deliver(halvesPicture(90, 160));

        QCOMPARE(resized.count(), 1);
        QCOMPARE(view.sizeHint(), QSize(400, 500));
        // The view announces its new size but the test applies it, as a containing window would;
        // the picture is laid out again on that resize.
        view.resize(view.sizeHint());
        QCOMPARE(view.videoContent()->geometry(), QRect(59, 0, 281, 500));
        stream->stop();
    }

    void mirroring_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");

        QTest::newRow("as it comes") << false << QColor(Qt::red) << QColor(Qt::blue);
        QTest::newRow("mirrored") << true << QColor(Qt::blue) << QColor(Qt::red);
    }

    void mirroring()
    {
        QFETCH(bool, mirror);
        QFETCH(QColor, left);
        QFETCH(QColor, right);

        CameraSource porch = camera(QStringLiteral("Porch"));
        porch.mirror = mirror;
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);
        env.sinkOf(*stream).deliver(halvesPicture(160, 90));

        SingleView view(stream.get());
        view.resize(view.sizeHint());
        const QImage shot = view.grab().toImage();

        QCOMPARE(shot.size(), QSize(400, 225));
        // The two points lie 20 pixels from either edge at mid-height, well away from the seam
        // between the halves at x = 200.
        QCOMPARE(shot.pixelColor(20, 112), left);
        QCOMPARE(shot.pixelColor(380, 112), right);
        stream->stop();
    }

    // A tall picture is drawn only inside its box; the bands beside it stay black.
    void narrowPictureLeavesBlackBands()
    {
        const CameraSource porch = camera(QStringLiteral("Porch"));
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);
        QImage portrait(90, 160, QImage::Format_RGB32);
        portrait.fill(Qt::white);
        env.sinkOf(*stream).deliver(portrait);

        SingleView view(stream.get());
        view.resize(view.sizeHint());
        const QImage shot = view.grab().toImage();

        // The picture covers x = 59 to 339, so 30 and 370 fall in the bands and 200 in the middle
        // of the picture.
        QCOMPARE(shot.pixelColor(30, 250), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(200, 250), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(370, 250), QColor(Qt::black));
        stream->stop();
    }

    void fallbackMirrorOnlyWithoutCamera()
    {
        CameraSource porch = camera(QStringLiteral("Porch"));
        porch.mirror = false;
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        SingleView view(stream.get());

        // Set before any stream runs. The running camera's own setting wins over it, and it
        // applies again once the stream stops.
        view.setFallbackMirror(true);
        QVERIFY(view.videoContent()->mirror());

        stream->start(porch);
        QVERIFY(!view.videoContent()->mirror());

        stream->stop();
        QVERIFY(view.videoContent()->mirror());
    }
};

VARNO_TEST_MAIN(TestSingleView)
#include "test_single_view.moc"
