// Local cameras through the real controller and pipeline, over capture devices plugged by hand.

#include "sources/preferences.h"
#include "stream/device_pipeline.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"
#include "support/fake_capture_system.h"
#include "support/manual_delays.h"
#include "support/test_main.h"
#include "support/video_frames.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

namespace {

// An empty device ID asks for the default camera, as the "default" test rows do. The id is new on
// each call, so a test that needs settings stored under it, or a second start of the same camera,
// has to keep the returned source.
CameraSource localCamera(const QString& deviceID)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Desk");
    source.kind = SourceKind::device;
    source.deviceID = deviceID;
    return source;
}

// The text a failure carries while a retry is waiting: "No camera is connected." becomes "No
// camera is connected. Retrying in 2 s…". A failure without a retry is compared with the bare
// message instead, so the suffix itself tells the two cases apart.
QString retrying(const QString& message)
{
    return message + QStringLiteral(" Retrying in 2 s\u2026");
}

} // namespace

// Runs a real StreamController whose pipelines are DevicePipelines over a FakeCaptureSystem. The
// tests plug devices, answer the permission question and let retries run by hand, then compare the
// status, the sessions opened and the log of what was done to them.
class TestDevicePipeline : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests of the class, so the settings file in it outlives a single test.
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    // Declared before controller_ because the pipelines hold a reference to the fake system;
    // members are destroyed in reverse order, so the controller goes first.
    std::unique_ptr<FakeCaptureSystem> system_;
    std::unique_ptr<StreamController> controller_;

    // Waits with the event loop running, since going live takes several steps. A live status must
    // come with a capture surface; the failure tests check the reverse, that the surface is gone.
    void expectLive()
    {
        QTRY_COMPARE(controller_->status(), Status::live());
        QVERIFY(controller_->captureSession());
    }

private Q_SLOTS:
    void init()
    {
        // Allowed: Qt Multimedia's audio side looks for a PulseAudio server, which a test session
        // does not have, as soon as the real capture system lists devices.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("^(?!PulseAudioService: pa_context_connect).*")));
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        // Without this an aspect stored by an earlier test would still be in the file.
        settings_->clear();
        // Replaced before its factory is handed to the controller below, so the pending and
        // requested delays start empty for each test and data row.
        delays_ = ManualDelays();
        system_ = std::make_unique<FakeCaptureSystem>();
        // The lambda reads system_ when a pipeline is made, which happens again on a retry, so the
        // fake must stay in place as long as the controller does.
        controller_ = std::make_unique<StreamController>(
            nullptr, settings_, delays_.factory(), [this](PipelineContext context) {
                return std::make_unique<DevicePipeline>(std::move(context), *system_);
            });
    }

    void cleanup()
    {
        // Stopping comes first and the fake system goes last, because a pipeline that is still
        // closing its session refers to it.
        controller_->stop();
        controller_.reset();
        system_.reset();
    }

    void refusedPermissionIsNotRetried()
    {
        system_->plug(fakeCameraDevice(QStringLiteral("usb-a")), true);
        system_->setPermission(false);
        controller_->start(localCamera(QString()));
        // Compared without running the event loop: the refusal is not reported from inside
        // start().
        QCOMPARE(controller_->status(), Status::connecting());
        QTRY_COMPARE(controller_->status(),
                     Status::failed(QStringLiteral(
                         "No camera access. Add your user to the video group and log in again.")));
        // The refusal leaves no delay waiting, and the camera was never opened although it is
        // plugged in.
        QCOMPARE(delays_.pending(), 0);
        QVERIFY(system_->sessions().isEmpty());
    }

    void missingCameraRetriesUntilPluggedIn_data()
    {
        QTest::addColumn<QString>("deviceID");
        QTest::addColumn<QStringList>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("default, none connected")
            << QString() << QStringList() << QStringLiteral("No camera is connected.");
        // Another camera is present here, so this row also shows that a chosen camera is not
        // replaced by whichever one is connected.
        QTest::newRow("chosen, another connected")
            << QStringLiteral("usb-b") << QStringList{QStringLiteral("usb-a")}
            << QStringLiteral("This camera is not connected.");
    }

    void missingCameraRetriesUntilPluggedIn()
    {
        QFETCH(QString, deviceID);
        QFETCH(QStringList, connected);
        QFETCH(QString, message);
        for (const QString& id : connected)
            system_->plug(fakeCameraDevice(id));

        controller_->start(localCamera(deviceID));
        QTRY_COMPARE(controller_->status(), Status::failed(retrying(message)));
        // One delay so far, and it agrees with the "2 s" in the message.
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});
        QVERIFY(system_->sessions().isEmpty());

        // Fits both rows: it is the chosen camera in one and the sole camera connected in the
        // other.
        system_->plug(fakeCameraDevice(QStringLiteral("usb-b")));
        QCOMPARE(controller_->status(), Status::failed(retrying(message))); // until the retry
        // Stands in for the 2 s passing; plugging the camera in was not enough to leave the failed
        // state.
        QVERIFY(delays_.fireNext());
        expectLive();
        QCOMPARE(system_->sessions().last()->device.uniqueID, QStringLiteral("usb-b"));
    }

    void unpluggedWhileLiveComesBack_data()
    {
        QTest::addColumn<QString>("deviceID");
        QTest::addColumn<QString>("message");
        QTest::newRow("default") << QString() << QStringLiteral("No camera is connected.");
        QTest::newRow("chosen") << QStringLiteral("usb-a")
                                << QStringLiteral("This camera is not connected.");
    }

    void unpluggedWhileLiveComesBack()
    {
        QFETCH(QString, deviceID);
        QFETCH(QString, message);
        const CameraDevice usbA = fakeCameraDevice(QStringLiteral("usb-a"));
        system_->plug(usbA, true);
        controller_->start(localCamera(deviceID));
        expectLive();

        system_->unplug(QStringLiteral("usb-a"));
        // No event loop runs between the unplugging and this comparison, so the pipeline has to
        // report the loss from within the device change itself.
        QCOMPARE(controller_->status(), Status::failed(retrying(message)));
        QVERIFY(!controller_->captureSession());
        // The session is closed at once, not only when the retry replaces the pipeline.
        QTRY_COMPARE(system_->log(),
                     (QStringList{QStringLiteral("start usb-a"), QStringLiteral("stop usb-a"),
                                  QStringLiteral("destroy usb-a")}));

        system_->plug(usbA, true);
        QVERIFY(delays_.fireNext());
        expectLive();
        // The retry opens a second session; the one closed by the unplugging is not used again.
        QCOMPARE(system_->sessions().size(), 2);
    }

    // The counterpart of unplugging: the camera is still listed when its session reports an error,
    // so the failure is final and shows the error text.
    void captureErrorOfAListedCameraIsNotRetried()
    {
        system_->plug(fakeCameraDevice(QStringLiteral("usb-a")));
        controller_->start(localCamera(QStringLiteral("usb-a")));
        expectLive();

        // A copy, so the other thread works on its own callbacks and does not reach into the fake
        // system.
        const CaptureSession::Callbacks callbacks = system_->sessions().last()->callbacks;
        std::unique_ptr<QThread> media(
            QThread::create([&] { callbacks.error(QStringLiteral("Device or resource busy")); }));
        media->start();
        // The main thread is blocked here, so the callback must return without waiting for it. The
        // status changes once QTRY_COMPARE runs the event loop again.
        QVERIFY(media->wait(5000));
        QTRY_COMPARE(controller_->status(),
                     Status::failed(QStringLiteral(
                         "The camera could not be opened: Device or resource busy")));
        QVERIFY(!controller_->captureSession());
        QCOMPARE(delays_.pending(), 0);
    }

    void highFormatSetsAndStoresTheAspect()
    {
        const CameraSource desk = localCamera(QStringLiteral("usb-a"));
        Preferences(settings_).setAspect(desk.id, 4.0 / 3.0);
        // The expected choice is 1280x720@30: neither the largest size, nor the first one listed,
        // nor the slower rate at the same size.
        system_->plug(fakeCameraDevice(
            QStringLiteral("usb-a"), {"640x480@30", "1280x720@30", "1280x720@15", "3840x2160@30"}));

        controller_->start(desk);
        QCOMPARE(controller_->aspect(), 4.0 / 3.0); // remembered until the device is known
        expectLive();
        QCOMPARE(controller_->aspect(), 16.0 / 9.0);
        // The stored 4:3 has been overwritten with 1280 / 720 = 16:9, so the next start begins
        // with the right shape.
        QCOMPARE(Preferences(settings_).aspect(desk.id), 16.0 / 9.0);
        QCOMPARE(system_->sessions().last()->format,
                 std::optional(CameraFormat{QSize(1280, 720), 30}));
    }

    void stopBeforeThePermissionAnswerStaysIdle()
    {
        system_->plug(fakeCameraDevice(QStringLiteral("usb-a")));
        // No answer yet: the request stays open until answer() is called below.
        system_->setPermission(std::nullopt);
        controller_->start(localCamera(QString()));
        controller_->stop();
        system_->answer(true);
        // Gives an answer that was queued the chance to arrive, so that a pipeline started by
        // mistake would show in the checks that follow.
        QCoreApplication::processEvents();
        QCOMPARE(controller_->status(), Status::idle());
        QVERIFY(system_->sessions().isEmpty());
    }

    void sessionsStopInTheOrderTheyStarted()
    {
        system_->plug(fakeCameraDevice(QStringLiteral("usb-a")));
        const CameraSource desk = localCamera(QString());
        controller_->start(desk);
        // Waits for the session to exist, not for the live status, so that the stop can overtake
        // the start.
        QTRY_VERIFY(!system_->sessions().isEmpty());
        controller_->stop(); // right after: the start may not have run yet
        controller_->start(desk);
        QTRY_COMPARE(system_->sessions().size(), 2);
        controller_->stop();
        // Each stop runs after its start, and the device is closed before it opens again, all
        // on the capture queue.
        QTRY_COMPARE(system_->log(), (QStringList{"start usb-a", "stop usb-a", "destroy usb-a",
                                                  "start usb-a", "stop usb-a", "destroy usb-a"}));
    }

    // The program's own capture system on a machine without cameras (these test machines): the
    // media library is asked for real, and the camera says so and keeps trying.
    void realCaptureSystemWithoutCameras()
    {
        if (!CameraDevices::all().isEmpty())
            QSKIP("this machine has a camera");
        // No pipeline factory is passed, so the controller uses its own instead of the fake. Its
        // retry goes to delays_, where nothing fires it, and the failed status stays put.
        StreamController controller(nullptr, settings_, delays_.factory());
        controller.start(localCamera(QString()));
        // GStreamer may first build its plugin registry (a fresh HOME in the test session).
        QTRY_COMPARE_WITH_TIMEOUT(
            controller.status(),
            Status::failed(retrying(QStringLiteral("No camera is connected."))), 20000);
        controller.stop();
    }

    void picturesReachTheCaptureSurface()
    {
        system_->plug(fakeCameraDevice(QStringLiteral("usb-a"))); // lists no formats
        controller_->start(localCamera(QString()));
        expectLive();
        VideoSurface* surface = controller_->captureSession();
        QVERIFY(!surface->hasPicture());
        // Created after going live, so it counts just the changes caused by the frames below.
        QSignalSpy pictures(surface, &VideoSurface::pictureChanged);

        const CaptureSession::Callbacks callbacks = system_->sessions().last()->callbacks;
        std::unique_ptr<QThread> media(QThread::create([&] {
            // Green comes last on purpose: the painted pixel can then tell the newest picture from
            // the two before it.
            for (QColor colour : {Qt::red, Qt::blue, Qt::green})
                callbacks.frame(
                    solidVideoFrame(QVideoFrameFormat::Format_YUYV, QSize(64, 48), colour));
        }));
        media->start();
        QVERIFY(media->wait(5000));
        QTRY_VERIFY(surface->hasPicture());
        QCoreApplication::processEvents();
        // Frames may be merged while the main thread waits, so fewer than three changes are fine,
        // but not more than one per frame.
        QVERIFY(pictures.count() <= 3);

        // The newest picture, mirrored or not, and its size gives the aspect.
        QImage painted(16, 12, QImage::Format_RGB32);
        // The image has the same 4:3 shape as the 64x48 frames, so the picture fills it and the
        // centre pixel is part of it.
        painted.fill(Qt::black);
        QPainter painter(&painted);
        surface->paint(painter, QRectF(painted.rect()), true, true);
        painter.end();
        // Converting YUV to RGB may round, so 248 and above counts as full green. A blue frame
        // would fail here, and a red one here and in the next check.
        QVERIFY(qAbs(painted.pixelColor(8, 6).green() - 255) < 8);
        QVERIFY(painted.pixelColor(8, 6).red() < 8);
        QCOMPARE(controller_->aspect(), 4.0 / 3.0);
        QVERIFY(controller_->frame().isNull()); // nothing passes through the controller
    }
};

VARNO_TEST_GUILESS_MAIN(TestDevicePipeline)
#include "test_device_pipeline.moc"
