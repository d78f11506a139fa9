#include "popover/ptz_pad.h"
#include "popover/single_view.h"
#include "support/fake_onvif_device.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/recording_pipelines.h"
#include "support/test_main.h"

#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using Direction = PtzControl::Direction;

FakeOnvifDevice::Options movableCamera()
{
    FakeOnvifDevice::Options options;
    options.profiles = {
        {QStringLiteral("main"), QSize(1920, 1080), QStringLiteral("rtsp://x/"), true}};
    options.presets = {{QStringLiteral("1"), QStringLiteral("Gate")}};
    options.clockOffsetSeconds = 3 * 3600;
    options.password = QStringLiteral("p@ss:/%");
    return options;
}

CameraSource cameraOf(const FakeOnvifDevice& device, bool ptz = true)
{
    CameraSource camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Gate");
    camera.kind = SourceKind::ffmpeg;
    camera.url = QStringLiteral("rtsp://admin:p%40ss%3A%2F%25@127.0.0.1:9/main");
    camera.onvif = OnvifLink{const_cast<FakeOnvifDevice&>(device).deviceService().toString(),
                             QStringLiteral("main"), ptz};
    return camera;
}

QStringList moves(const FakeOnvifDevice& device)
{
    QStringList names;
    for (const auto& operation : device.operations()) {
        if (operation.name == u"ContinuousMove" || operation.name == u"Stop" ||
            operation.name == u"GotoPreset")
            names.append(operation.name);
    }
    return names;
}

} // namespace

class TestPtzPad : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
    ManualDelays retries_;
    RecordingPipelines pipelines_;
    ManualDelays ptzDelays_;
    std::unique_ptr<StreamController> stream_;
    std::unique_ptr<SingleView> view_;

    // A single view on show with the camera streaming, its control ready.
    void open(const CameraSource& camera)
    {
        stream_ = std::make_unique<StreamController>(nullptr, settings_, retries_.factory(),
                                                     pipelines_.factory());
        view_ = std::make_unique<SingleView>(stream_.get());
        view_->setPtzDelays(ptzDelays_.factory());
        view_->resize(400, 300);
        view_->show();
        stream_->start(camera);
    }

private Q_SLOTS:
    void initTestCase()
    {
        MemoryTokenBackend::install();
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("s.conf")),
                                                QSettings::IniFormat);
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        ptzDelays_ = ManualDelays();
    }

    void cleanup()
    {
        view_.reset();
        stream_.reset();
    }

    void onlyMovableCamerasHaveThePad()
    {
        FakeOnvifDevice device(movableCamera());
        open(cameraOf(device, false));
        QVERIFY(!view_->ptzPad());
        open(cameraOf(device, true));
        QVERIFY(view_->ptzPad());
        for (const QString name :
             {"Pan Left", "Pan Right", "Tilt Up", "Tilt Down", "Zoom In", "Zoom Out"}) {
            const auto buttons = view_->ptzPad()->findChildren<QToolButton*>();
            QVERIFY(std::any_of(buttons.cbegin(), buttons.cend(), [&](QToolButton* b) {
                return b->accessibleName() == name && b->toolTip() == name;
            }));
        }
        // The presets arrive once the camera has named its PTZ service.
        QTRY_VERIFY(view_->ptzPad()->presetsButton()->isVisibleTo(view_->ptzPad()));
        const QList<QAction*> presets = view_->ptzPad()->presetsButton()->menu()->actions();
        QCOMPARE(presets.size(), 1);
        QCOMPARE(presets.first()->text(), QStringLiteral("Gate"));
        presets.first()->trigger();
        QTRY_COMPARE(moves(device), QStringList{"GotoPreset"});
        QCOMPARE(device.operations().last().preset, QStringLiteral("1"));
        QCOMPARE(device.refusedNonces(), 0);
    }

    // Held: a move, again every half second; let go: Stop. Signed with the camera's clock (three
    // hours off) and the password of its address.
    void holdingPanLeftMovesUntilReleased()
    {
        FakeOnvifDevice device(movableCamera());
        open(cameraOf(device));
        QTRY_COMPARE(device.operationNames().count(QStringLiteral("GetPresets")), 1);
        QToolButton* left = view_->ptzPad()->button(Direction::panLeft);
        const int delaysBefore = int(ptzDelays_.requested().size());
        QTest::mousePress(left, Qt::LeftButton);
        QTRY_COMPARE(moves(device), QStringList{"ContinuousMove"});
        const auto move = device.operations().last();
        QVERIFY(move.signedOk);
        QCOMPARE(move.pan, -0.5);
        QCOMPARE(move.tilt, 0.0);
        const QList<std::chrono::milliseconds> asked = ptzDelays_.requested().mid(delaysBefore);
        QVERIFY(asked.contains(PtzControl::repeatEvery));
        QVERIFY(asked.contains(PtzControl::minimumMove));
        QVERIFY(ptzDelays_.fireNext(PtzControl::minimumMove));
        QVERIFY(ptzDelays_.fireNext(PtzControl::repeatEvery));
        QTRY_COMPARE(moves(device), (QStringList{"ContinuousMove", "ContinuousMove"}));
        QTest::mouseRelease(left, Qt::LeftButton);
        QTRY_COMPARE(moves(device), (QStringList{"ContinuousMove", "ContinuousMove", "Stop"}));
        QVERIFY(device.operations().last().signedOk);
    }

    // Requests on parallel connections arrive in any order. A move that meets a Digest challenge
    // is sent again, and a slow camera leaves the repeated moves of a held button waiting: the
    // Stop made meanwhile must reach the camera last, or a camera that ignores Timeout keeps
    // turning.
    void stopArrivesLast_data()
    {
        QTest::addColumn<bool>("challenged"); // the move meets a fresh Digest challenge
        QTest::addColumn<int>("repeats");     // moves made while the first is in flight
        QTest::addColumn<int>("attempts");    // Authorization fields the moves carried
        QTest::newRow("a move that met a challenge") << true << 0 << 2;
        QTest::newRow("moves made while one is in flight") << false << 2 << 1;
    }

    void stopArrivesLast()
    {
        QFETCH(bool, challenged);
        QFETCH(int, repeats);
        QFETCH(int, attempts);
        FakeOnvifDevice::Options options = movableCamera();
        options.digest = DigestGuard::Options{"admin", "p@ss:/%"};
        options.nonceExpiresAtFirstMove = challenged;
        FakeOnvifDevice device(options);
        open(cameraOf(device));
        // The presets have come back: no request is in flight.
        QTRY_VERIFY(view_->ptzPad()->presetsButton()->isVisibleTo(view_->ptzPad()));
        QToolButton* left = view_->ptzPad()->button(Direction::panLeft);
        // All at once, before the first move's answer can come back.
        QTest::mousePress(left, Qt::LeftButton);
        QVERIFY(ptzDelays_.fireNext(PtzControl::minimumMove));
        for (int i = 0; i < repeats; ++i)
            QVERIFY(ptzDelays_.fireNext(PtzControl::repeatEvery));
        QTest::mouseRelease(left, Qt::LeftButton);
        QTRY_COMPARE(device.operationNames().count(QStringLiteral("Stop")), 1);
        // Moves not sent yet when Stop was made are dropped.
        QCOMPARE(moves(device), (QStringList{"ContinuousMove", "Stop"}));
        // A challenged move was answered twice: the expired nonce, then the fresh challenge.
        QCOMPARE(device.authorizationAttempts(QStringLiteral("ContinuousMove")), attempts);
    }

    // A tap moves for the minimum time before it stops.
    void aShortTapStillMoves()
    {
        FakeOnvifDevice device(movableCamera());
        open(cameraOf(device));
        QTRY_COMPARE(device.operationNames().count(QStringLiteral("GetPresets")), 1);
        view_->setFocus();
        QTest::keyPress(view_.get(), Qt::Key_Plus);
        QTest::keyRelease(view_.get(), Qt::Key_Plus);
        QTRY_COMPARE(moves(device), QStringList{"ContinuousMove"});
        QCOMPARE(device.operations().last().zoom, 0.5);
        QTest::qWait(100);
        QCOMPARE(moves(device), QStringList{"ContinuousMove"});
        // Only the minimum's end sends Stop.
        QVERIFY(ptzDelays_.fireNext(PtzControl::minimumMove));
        QTRY_COMPARE(moves(device), (QStringList{"ContinuousMove", "Stop"}));
    }

    void closingThePopupWhileHeldStops_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("popup closes") << 0;
        QTest::newRow("stream stops") << 1;
        QTest::newRow("view is destroyed") << 2;
    }

    void closingThePopupWhileHeldStops()
    {
        QFETCH(int, how);
        FakeOnvifDevice device(movableCamera());
        open(cameraOf(device));
        QTRY_COMPARE(device.operationNames().count(QStringLiteral("GetPresets")), 1);
        QTest::mousePress(view_->ptzPad()->button(Direction::tiltUp), Qt::LeftButton);
        QTRY_COMPARE(moves(device), QStringList{"ContinuousMove"});
        QCOMPARE(device.operations().last().tilt, 0.5);
        if (how == 0)
            view_->hide();
        else if (how == 1)
            stream_->stop();
        else
            view_.reset();
        QTRY_COMPARE(moves(device), (QStringList{"ContinuousMove", "Stop"}));
    }

    // The link's password comes from the camera's address: once that address is on another host,
    // or the camera is of another kind, the device no longer gets it, nor anything else.
    void noPadOnceTheAddressLeftTheDevice_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind");
        QTest::newRow("moved to another host")
            << "rtsp://admin:p%40ss%3A%2F%25@127.0.0.2:9/main" << int(SourceKind::ffmpeg);
        QTest::newRow("another kind")
            << "http://admin:p%40ss%3A%2F%25@127.0.0.1:9/video" << int(SourceKind::mjpeg);
    }

    void noPadOnceTheAddressLeftTheDevice()
    {
        QFETCH(QString, url);
        QFETCH(int, kind);
        FakeOnvifDevice device(movableCamera());
        CameraSource camera = cameraOf(device);
        camera.url = url;
        camera.kind = SourceKind(kind);
        open(camera);
        // No control was made, so nothing can have been sent.
        QVERIFY(!view_->ptzPad());
        QVERIFY(device.operations().isEmpty());

        // Back on the device's host, the kept link works again.
        camera = cameraOf(device);
        open(camera);
        QVERIFY(view_->ptzPad());
        QTRY_COMPARE(device.operationNames().count(QStringLiteral("GetPresets")), 1);
    }

    void aRefusedMoveSaysSo()
    {
        FakeOnvifDevice::Options options = movableCamera();
        options.refuseMoves = true;
        FakeOnvifDevice device(options);
        open(cameraOf(device));
        QTRY_COMPARE(device.operationNames().count(QStringLiteral("GetPresets")), 1);
        view_->setFocus();
        QTest::keyPress(view_.get(), Qt::Key_Left);
        QTRY_VERIFY(view_->ptzRefusal()->isVisible());
        QCOMPARE(view_->ptzRefusal()->text(), QStringLiteral("The camera refused to move."));
        QTest::keyRelease(view_.get(), Qt::Key_Left);
        QVERIFY(ptzDelays_.requested().contains(SingleView::refusalShownFor));
        QVERIFY(ptzDelays_.fireNext(SingleView::refusalShownFor));
        QVERIFY(!view_->ptzRefusal()->isVisible());
    }
};

VARNO_TEST_MAIN(TestPtzPad)
#include "test_ptz_pad.moc"
