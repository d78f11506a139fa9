// Digital zoom in the single view: the geometry under the pointer, panning, the keys, what resets
// it, and the bound the stream decodes at (a real MJPEG camera, a stand-in ffmpeg).
#include "popover_fixture.h"
#include "support/desktop_tools.h"
#include "support/test_camera_process.h"
#include "support/test_main.h"

#include "popover/single_view.h"
#include "popover/status_overlay.h"
#include "popover/video_content.h"
#include "stream/ffmpeg_error_output.h"
#include "stream/ffmpeg_pipeline.h"
#include "stream/hardware_decoding.h"
#include "widgets/picture_zoom.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The picture point under `point` as a share of the enlarged picture.
QPointF shareAt(const QRectF& area, QPointF point)
{
    return {(point.x() - area.left()) / area.width(), (point.y() - area.top()) / area.height()};
}

bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// A wheel turn as the window system delivers it: to the widget under the pointer (the status
// overlay that covers the picture), which passes it on.
void turnWheel(SingleView& view, QPointF at, int delta)
{
    QWidget* target = view.statusOverlay();
    const QPointF local = target->mapFrom(&view, at);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(target, &wheel);
}

// A touchpad pinch step, `change` of scale since the last, as the window system delivers it.
void pinch(SingleView& view, QPointF at, double change)
{
    QWidget* target = view.statusOverlay();
    const QPointF local = target->mapFrom(&view, at);
    QNativeGestureEvent gesture(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                local, local, target->mapToGlobal(local), change, QPointF());
    QSpontaneKeyEvent::setSpontaneous(&gesture);
    QApplication::sendEvent(target, &gesture);
}

// A view 400 points wide over one camera of the fixture, shown.
struct ZoomedCamera
{
    CameraSource porch = camera(QStringLiteral("Porch"));
    PopoverFixture env{{porch}};
    std::unique_ptr<StreamController> stream = env.makeController();
    std::unique_ptr<SingleView> view;

    explicit ZoomedCamera(double aspect = 16.0 / 9.0)
    {
        env.settings->setValue(QStringLiteral("aspect.") + canonicalUuid(porch.id), aspect);
        stream->setMaxPixelSize(400);
        stream->start(porch);
        env.sinkOf(*stream); // the pipeline is made once the keychain has answered
        view = std::make_unique<SingleView>(stream.get());
        view->setViewWidth(400);
        view->resize(view->sizeHint());
        view->show();
    }
    ~ZoomedCamera()
    {
        view.reset();
        stream->stop();
    }

    QPointF boxPoint(QPointF inBox) const { return inBox + QPointF(view->pictureRect().topLeft()); }
    RecordingPipelines::Record& pipeline() const { return *env.pipelines.records().last(); }
};

// A stand-in for ffmpeg that notes every start's arguments in "starts" and waits to be ended.
QString writeWaitingProgram(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("ffmpeg"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n"
                 "echo \"$*\" >> \"$(dirname \"$0\")/starts\"\n"
                 "exec sleep 60\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

// The whole screen into $VARNO_SCREENSHOTS/<name>.png, when that names a folder.
void saveScreenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    QFile::remove(file);
    QTest::qWait(300); // the newest picture painted
    DesktopTools::run(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), file});
    QVERIFY2(QFile::exists(file), qPrintable(QStringLiteral("no screenshot in ") + file));
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestZoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void label_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("label");

        QTest::newRow("1") << 1.0 << QStringLiteral("1×");
        QTest::newRow("2") << 2.0 << QStringLiteral("2×");
        QTest::newRow("2.5") << 2.5 << QStringLiteral("2.5×");
        QTest::newRow("1.5625") << 1.5625 << QStringLiteral("1.6×");
        QTest::newRow("1.953125") << 1.953125 << QStringLiteral("2×");
        QTest::newRow("8") << 8.0 << QStringLiteral("8×");
    }

    void label()
    {
        QFETCH(double, zoom);
        QFETCH(QString, label);
        QCOMPARE(PictureZoom::label(zoom), label);
    }

    void wheelKeepsPointUnderPointer_data()
    {
        QTest::addColumn<QPointF>("point"); // in the picture box
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<double>("zoom");

        QTest::newRow("centre, one notch") << QPointF(200, 112.5) << QList{120} << 1.25;
        QTest::newRow("near a corner, three notches")
            << QPointF(20, 30) << QList{120, 120, 120} << std::pow(1.25, 3);
        QTest::newRow("touchpad fractions")
            << QPointF(300, 50) << QList{30, 30, 30, 30, 60, 60} << std::pow(1.25, 2);
        QTest::newRow("stops at 8x") << QPointF(100, 200) << QList<int>(12, 120) << 8.0;
        QTest::newRow("in, then out") << QPointF(390, 180) << QList{360, -120} << 1.5625;
        QTest::newRow("out past 1x") << QPointF(10, 220) << QList{240, -600} << 1.0;
    }

    void wheelKeepsPointUnderPointer()
    {
        QFETCH(QPointF, point);
        QFETCH(QList<int>, deltas);
        QFETCH(double, zoom);

        ZoomedCamera cam;
        SingleView& view = *cam.view;
        const QPointF share = shareAt(view.zoomArea(), point);
        for (const int delta : deltas) {
            turnWheel(view, cam.boxPoint(point), delta);
            QVERIFY2(near(shareAt(view.zoomArea(), point), share),
                     qPrintable(QStringLiteral("after %1 at %2×").arg(delta).arg(view.zoom())));
        }
        QVERIFY2(std::abs(view.zoom() - zoom) < 1e-9, qPrintable(QString::number(view.zoom())));
    }

    // A touchpad pinch reports the change of scale since its last event.
    void pinchZooms()
    {
        ZoomedCamera cam;
        SingleView& view = *cam.view;
        const QPointF point(100, 60);
        const QPointF share = shareAt(view.zoomArea(), point);
        for (const double step : {0.5, 0.2, -0.1})
            pinch(view, cam.boxPoint(point), step);
        QVERIFY2(std::abs(view.zoom() - 1.5 * 1.2 * 0.9) < 1e-9,
                 qPrintable(QString::number(view.zoom())));
        QVERIFY(near(shareAt(view.zoomArea(), point), share));
    }

    void dragNeverShowsPastTheEdge_data()
    {
        QTest::addColumn<QList<QPoint>>("moves");

        QTest::newRow("far right") << QList{QPoint(900, 0)};
        QTest::newRow("far left and up") << QList{QPoint(-900, -700)};
        QTest::newRow("back and forth")
            << QList{QPoint(60, 20), QPoint(-300, 0), QPoint(500, 400), QPoint(-40, -900)};
    }

    void dragNeverShowsPastTheEdge()
    {
        QFETCH(QList<QPoint>, moves);

        ZoomedCamera cam;
        SingleView& view = *cam.view;
        view.setZoom(3);
        const QRectF box(QPointF(0, 0), QSizeF(view.pictureRect().size()));
        QWidget* target = view.statusOverlay();
        QPoint at(200, 100);
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        for (const QPoint& move : moves) {
            const QRectF before = view.zoomArea();
            at += move;
            QTest::mouseMove(target, at);
            const QRectF area = view.zoomArea();
            QVERIFY2(area.contains(box), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                        .arg(area.left())
                                                        .arg(area.top())
                                                        .arg(area.width())
                                                        .arg(area.height())));
            // It follows the pointer until an edge stops it.
            const QPointF moved = area.topLeft() - before.topLeft();
            QVERIFY(move.x() == 0 || moved.x() == 0 || (moved.x() > 0) == (move.x() > 0));
            QVERIFY(std::abs(moved.x()) <= std::abs(move.x()) + 1e-9);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        QCOMPARE(view.zoom(), 3.0);
    }

    void dragFollowsThePointer()
    {
        ZoomedCamera cam;
        SingleView& view = *cam.view;
        view.setZoom(4);
        const QRectF before = view.zoomArea();
        QWidget* target = view.statusOverlay();
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseMove(target, QPoint(230, 90));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(230, 90));
        QCOMPARE(view.zoomArea().topLeft() - before.topLeft(), QPointF(30, -10));
    }

    void doubleClickToggles()
    {
        ZoomedCamera cam;
        SingleView& view = *cam.view;
        const QPoint point(80, 150);
        const QPointF share = shareAt(view.zoomArea(), point);
        QTest::mouseDClick(view.statusOverlay(), Qt::LeftButton, {}, point);
        QCOMPARE(view.zoom(), 2.5);
        QVERIFY(near(shareAt(view.zoomArea(), point), share));
        QVERIFY(view.zoomLabel()->isVisible());
        QCOMPARE(view.zoomLabel()->text(), QStringLiteral("2.5×"));
        QTest::mouseDClick(view.statusOverlay(), Qt::LeftButton, {}, point);
        QCOMPARE(view.zoom(), 1.0);
        QVERIFY(!view.zoomLabel()->isVisible());
        QCOMPARE(view.zoomArea(), QRectF(QPointF(0, 0), QSizeF(view.pictureRect().size())));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("zoom");

        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << (ctrl | Qt::ShiftModifier) << "+" << 1.0
                                << 1.25;
        QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << "=" << 1.0 << 1.25;
        QTest::newRow("Ctrl++ on the keypad")
            << int(Qt::Key_Plus) << (ctrl | Qt::KeypadModifier) << "+" << 2.0 << 2.5;
        QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << "-" << 2.0 << 1.6;
        QTest::newRow("Ctrl+− as typed") << int(Qt::Key_unknown) << ctrl << "−" << 2.0 << 1.6;
        QTest::newRow("Ctrl+- at 1x") << int(Qt::Key_Minus) << ctrl << "-" << 1.0 << 1.0;
        QTest::newRow("Ctrl++ at 8x") << int(Qt::Key_Plus) << ctrl << "+" << 8.0 << 8.0;
        QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << "0" << 3.0 << 1.0;
        // The camera's own zoom keys, when it can move.
        QTest::newRow("plain +") << int(Qt::Key_Plus) << Qt::KeyboardModifiers() << "+" << 1.0
                                 << 1.0;
        QTest::newRow("plain -") << int(Qt::Key_Minus) << Qt::KeyboardModifiers() << "-" << 2.0
                                 << 2.0;
        QTest::newRow("plain 0") << int(Qt::Key_0) << Qt::KeyboardModifiers() << "0" << 2.0 << 2.0;
    }

    // Keys zoom about the centre: the picture point there stays there.
    void keys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(double, from);
        QFETCH(double, zoom);

        ZoomedCamera cam;
        SingleView& view = *cam.view;
        QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
        view.setZoom(from);
        const QPointF centre = QRectF(QPointF(0, 0), QSizeF(view.pictureRect().size())).center();
        const QPointF share = shareAt(view.zoomArea(), centre);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(&view, &release);
        QVERIFY2(std::abs(view.zoom() - zoom) < 1e-9, qPrintable(QString::number(view.zoom())));
        QVERIFY(near(shareAt(view.zoomArea(), centre), share));
    }

    void announcedToAssistiveTechnology()
    {
        ZoomedCamera cam;
        SingleView& view = *cam.view;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(accessible);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Zoom 1×"));
        QSignalSpy zoomed(&view, &SingleView::zoomChanged);
        view.setZoom(2.5);
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Zoom 2.5×"));
        QCOMPARE(zoomed.size(), 1);
        QCOMPARE(zoomed.first().first().toDouble(), 2.5);
    }

    void boundFollowsZoom_data()
    {
        QTest::addColumn<double>("aspect");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("ownSize");
        QTest::addColumn<std::optional<int>>("bound");

        const QSize unknown;
        QTest::newRow("1x: the view's own bound")
            << 16.0 / 9 << 1.0 << unknown << std::optional<int>();
        QTest::newRow("2x") << 16.0 / 9 << 2.0 << unknown << std::optional(800);
        QTest::newRow("4x of 1920 x 1080")
            << 16.0 / 9 << 4.0 << QSize(1920, 1080) << std::optional(1600);
        QTest::newRow("8x capped at 1920 x 1080")
            << 16.0 / 9 << 8.0 << QSize(1920, 1080) << std::optional(1920);
        QTest::newRow("3x capped at 1280 x 720")
            << 16.0 / 9 << 3.0 << QSize(1280, 720) << std::optional(1200);
        QTest::newRow("4x capped at 1280 x 720")
            << 16.0 / 9 << 4.0 << QSize(1280, 720) << std::optional(1280);
        QTest::newRow("portrait: the longer side")
            << 9.0 / 16 << 2.0 << QSize(1080, 1920) << std::optional(1000);
    }

    void boundFollowsZoom()
    {
        QFETCH(double, aspect);
        QFETCH(double, zoom);
        QFETCH(QSize, ownSize);
        QFETCH(std::optional<int>, bound);

        ZoomedCamera cam(aspect);
        SingleView& view = *cam.view;
        cam.pipeline().ownSize = ownSize;
        view.setZoom(zoom);
        QCOMPARE(cam.stream->zoomedPixelSize(), bound);
        // Decoded picture by picture: handed over at once, no new start.
        QCOMPARE(cam.env.pipelines.records().size(), 1);
        const QList<std::optional<int>> handed =
            bound ? QList{std::optional(std::max(400, *bound))} : QList<std::optional<int>>();
        QCOMPARE(cam.pipeline().resizes, handed);
        QCOMPARE(cam.stream->runningPixelSize(), std::optional(bound ? *bound : 400));

        view.resetZoom();
        QCOMPARE(cam.stream->zoomedPixelSize(), std::optional<int>());
        QCOMPARE(cam.stream->runningPixelSize(), std::optional(400));
    }

    // The camera's size may be known only once it sends: the bound is capped from then on.
    void boundCappedOnceTheCameraSizeIsKnown()
    {
        ZoomedCamera cam;
        cam.view->setZoom(8);
        QCOMPARE(cam.stream->zoomedPixelSize(), std::optional(3200));
        cam.pipeline().ownSize = QSize(1280, 720);
        cam.env.sinkOf(*cam.stream).deliver(halvesPicture(1280, 720));
        QCOMPARE(cam.stream->zoomedPixelSize(), std::optional(1280));
    }

    void newCameraAndHidingReset()
    {
        const CameraSource porch = camera(QStringLiteral("Porch"));
        const CameraSource garden = camera(QStringLiteral("Garden"));
        PopoverFixture env({porch, garden});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->setMaxPixelSize(400);
        stream->start(porch);
        env.sinkOf(*stream);
        SingleView view(stream.get());
        view.resize(view.sizeHint());
        view.show();
        QSignalSpy zoomed(&view, &SingleView::zoomChanged);

        view.setZoom(3);
        // A retry starts the same camera again: the zoom stays.
        stream->start(porch, true);
        env.sinkOf(*stream);
        QCOMPARE(view.zoom(), 3.0);
        QCOMPARE(stream->zoomedPixelSize(), std::optional(1200));
        QCOMPARE(env.pipelines.records().last()->context.maxPixelSize, std::optional(1200));

        stream->start(garden);
        env.sinkOf(*stream);
        QCOMPARE(view.zoom(), 1.0);
        QVERIFY(!view.zoomLabel()->isVisible());
        QCOMPARE(stream->zoomedPixelSize(), std::optional<int>());
        QCOMPARE(env.pipelines.records().last()->context.maxPixelSize, std::optional(400));

        view.setZoom(2);
        QVERIFY(view.zoomLabel()->isVisible());
        view.hide();
        QCOMPARE(view.zoom(), 1.0);
        QCOMPARE(stream->zoomedPixelSize(), std::optional<int>());
        QCOMPARE(zoomed.size(), 4);
        stream->stop();
    }

    // The popup's own single view: closing it and opening it again shows the picture whole.
    void popupCloseResets()
    {
        const CameraSource porch = camera(QStringLiteral("Porch"));
        PopupUnderTest popup({porch}, Viewer::Mode::single);
        SingleView* view = popup.view.singleView();
        QVERIFY(view);
        popup.env.sinkOf(popup.stream());
        view->setZoom(4);
        QVERIFY(popup.stream().zoomedPixelSize().has_value());
        popup.close();
        QCOMPARE(view->zoom(), 1.0);
        popup.open();
        popup.env.sinkOf(popup.stream());
        QCOMPARE(popup.env.pipelines.records().last()->context.maxPixelSize,
                 std::optional(popup.env.viewer->singlePixelSize()));
    }

    // A real MJPEG camera sending 1920 × 1080: zoomed 4× in a 400-point view, it decodes at 1600
    // without a new connection.
    void mjpegDecodesAtTheZoomedSize()
    {
        TestCameraProcess testCam;
        QVERIFY(testCam.start({QStringLiteral("--size"), QStringLiteral("1920x1080")}));
        CameraSource porch = camera(QStringLiteral("Porch"), std::nullopt, SourceKind::mjpeg,
                                    testCam.stream().toString());
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->setMaxPixelSize(400);
        stream->start(porch);
        SingleView view(stream.get());
        view.resize(view.sizeHint());
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(stream->frame().width(), 400, 10000);
        QCOMPARE(stream->ownSize(), QSize(1920, 1080));

        QTest::mouseDClick(view.statusOverlay(), Qt::LeftButton, {}, QPoint(300, 60));
        QTRY_COMPARE_WITH_TIMEOUT(stream->frame().width(), 1000, 10000);
        saveScreenshot(QStringLiteral("zoomed"));

        view.setZoom(4);
        QTRY_COMPARE_WITH_TIMEOUT(stream->frame().width(), 1600, 10000);
        view.setZoom(8);
        QTRY_COMPARE_WITH_TIMEOUT(stream->frame().width(), 1920, 10000);
        QCOMPARE(stream->zoomedPixelSize(), std::optional(1920));
        QCOMPARE(env.pipelines.records().size(), 1);
        stream->stop();
    }

    // The cap for ffmpeg cameras: the input's size, not the scaled output's.
    void ffmpegTellsTheCameraSize()
    {
        FFmpegErrorOutput errors;
        QCOMPARE(errors.sourceSize(), QSize());
        errors.update("[info] Input #0, rtsp, from 'rtsp://127.0.0.1:8554/cam':\n"
                      "[info]   Stream #0:0: Video: h264 (High), yuvj420p(pc, bt709, progressive), "
                      "1920x1080 [SAR 1:1 DAR 16:9], 30 fps\n"
                      "[info] Output #0, yuv4mpegpipe, to 'pipe:1':\n"
                      "[info]   Stream #0:0: Video: wrapped_avframe, yuv420p(tv, progressive), "
                      "400x226 [SAR 1:1 DAR 200:113], q=2-31\n");
        QCOMPARE(errors.sourceSize(), QSize(1920, 1080));
    }

    // ffmpeg's scale is fixed at its start: it starts again 0.3 s after the last zoom step, once.
    void ffmpegRestartsOnceZoomSettles()
    {
        QTemporaryDir dir;
        const QString program = writeWaitingProgram(dir);
        const QString starts = dir.filePath(QStringLiteral("starts"));
        ManualDelays delays;
        StreamController stream(nullptr, {}, delays.factory(), [program](PipelineContext context) {
            return std::make_unique<FFmpegPipeline>(
                std::move(context), [program] { return std::optional(program); },
                HardwareDecoding::none());
        });
        stream.setMaxPixelSize(400);
        CameraSource drive = camera(QStringLiteral("Drive"), std::nullopt, SourceKind::ffmpeg,
                                    QStringLiteral("rtsp://127.0.0.1:9/drive"));
        stream.start(drive);
        SingleView view(&stream);
        view.resize(view.sizeHint());
        view.show();
        QTRY_COMPARE(linesOf(starts).size(), 1);
        QVERIFY(linesOf(starts).first().contains(QStringLiteral("min(400,iw)")));

        const QPointF at = QRectF(view.pictureRect()).center();
        for (int step = 0; step < 3; ++step)
            turnWheel(view, at, 240);
        QCOMPARE(stream.runningPixelSize(), std::optional(400));
        // Each step waited anew; only the last wait is still pending.
        QCOMPARE(delays.requested().count(StreamController::resizeSettleTime), 3);
        QCOMPARE(delays.pending(), 1);
        QTest::qWait(200);
        QCOMPARE(linesOf(starts).size(), 1);

        QVERIFY(delays.fireNext(StreamController::resizeSettleTime));
        const int bound = int(std::ceil(400 * std::pow(1.25, 6) - 1e-6));
        QCOMPARE(stream.runningPixelSize(), std::optional(bound));
        QTRY_COMPARE(linesOf(starts).size(), 2);
        QVERIFY2(linesOf(starts).last().contains(QStringLiteral("min(%1,iw)").arg(bound)),
                 qPrintable(linesOf(starts).last()));
        QCOMPARE(stream.status().kind, Status::Kind::connecting);
        stream.stop();
    }
};

VARNO_TEST_MAIN(TestZoom)
#include "test_zoom.moc"
