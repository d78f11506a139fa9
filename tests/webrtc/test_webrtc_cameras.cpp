// Home Assistant cameras over WebRTC from end to end: the fake server's WebSocket interface
// answering with a real GStreamer sender (x264, webrtcbin, host candidates in this test's own
// network), Varno's webrtcbin receiving it, and HLS from the real ffmpeg where WebRTC cannot play.

#include "stream/home_assistant_pipeline.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"
#include "support/fake_home_assistant.h"
#include "support/hls_test_server.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include "sources/keychain.h"

#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString entityId = QStringLiteral("camera.front_door");

int threads()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Sockets show as "socket:[inode]" links among the process's descriptors.
int sockets()
{
    int count = 0;
    const QString folder = QStringLiteral("/proc/self/fd/");
    for (const QString& name : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(folder + name);
        if (readlink(path.constData(), target, sizeof target - 1) > 0)
            count += QByteArray(target).startsWith("socket:");
    }
    return count;
}

} // namespace

class TestWebRtcCameras : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<FakeHomeAssistant> server_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;
    CameraSource camera_;

    int messagesOfType(const QString& type) const
    {
        int count = 0;
        for (const QJsonObject& message : server_->webSocketObjects())
            count += message.value(QLatin1String("type")) == type;
        return count;
    }

private Q_SLOTS:
    void initTestCase() { MemoryTokenBackend::install(); }

    void init()
    {
        server_ = std::make_unique<FakeHomeAssistant>();
        QVERIFY(server_->listen());
        server_->setStates({QJsonObject{{QStringLiteral("entity_id"), entityId},
                                        {QStringLiteral("state"), QStringLiteral("idle")},
                                        {QStringLiteral("attributes"), QJsonObject{}}}});
        server_->setFramePeriod(50ms);
        server_->setWebRtc(FakeHomeAssistant::WebRtc::offered);
        delays_ = ManualDelays();
        controller_ = std::make_unique<StreamController>(
            nullptr,
            std::make_shared<QSettings>(dir_.filePath(QStringLiteral("s.conf")),
                                        QSettings::IniFormat),
            delays_.factory(), [](PipelineContext context) -> std::unique_ptr<Pipeline> {
                return std::make_unique<HomeAssistantPipeline>(std::move(context), 1s);
            });
        camera_ = CameraSource();
        camera_.id = QUuid::createUuid();
        camera_.name = QStringLiteral("Front door");
        camera_.kind = SourceKind::homeassistant;
        camera_.url = server_->baseURL().toString();
        camera_.entity = entityId;
        QVERIFY(Keychain::set(server_->token(), canonicalUuid(camera_.id)));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            for (const QByteArray& message : server_->webSocketMessages())
                qInfo().noquote() << "sent to the server:" << message.left(300);
        controller_->stop();
        controller_.reset();
        server_.reset();
    }

    // The proxy's picture first, then WebRTC takes over: its pictures on the player surface, the
    // proxy stopped, no HLS asked for; the candidates gathered before the server named the session
    // reach it with the session's id.
    void offeredCameraPlaysOverWebRtc()
    {
        server_->setWebRtcSessionDelay(500ms);
        controller_->start(camera_);
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->frame().isNull(), 10000);
        QVERIFY(!controller_->playerReady());

        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 20000);
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(controller_->playsOverWebRtc());
        QVERIFY(controller_->frame().isNull());
        VideoSurface* surface = controller_->player();
        QVERIFY(surface && surface->hasPicture());
        QCOMPARE(surface->presentationSize(), QSize(640, 360));
        QCOMPARE(controller_->ownSize(), QSize(640, 360));
        QSignalSpy pictures(surface, &VideoSurface::pictureChanged);
        QSignalSpy frames(controller_.get(), &StreamController::frameChanged);
        QTRY_VERIFY(pictures.count() >= 10);
        QCOMPARE(frames.count(), 0); // the proxy has stopped
        QCOMPARE(messagesOfType(QStringLiteral("camera/stream")), 0);
        QVERIFY(server_->webRtcCandidatesDelivered() > 0);
        QCOMPARE(server_->webRtcCandidatesMisplaced(), 0);
        QCOMPARE(delays_.pending(), 0); // the start limit went with the first picture
    }

    // Each way WebRTC does not play ends in HLS, with the proxy's picture on show until it plays.
    void webRtcThatCannotPlayFallsBackToHls_data()
    {
        QTest::addColumn<FakeHomeAssistant::WebRtc>("mode");
        QTest::addColumn<bool>("cut");
        QTest::newRow("not offered") << FakeHomeAssistant::WebRtc::notOffered << false;
        QTest::newRow("server before WebRTC") << FakeHomeAssistant::WebRtc::unknown << false;
        QTest::newRow("offer refused") << FakeHomeAssistant::WebRtc::offerRefused << false;
        QTest::newRow("answer never comes") << FakeHomeAssistant::WebRtc::answerWithheld << false;
        QTest::newRow("stream cut after 3 s") << FakeHomeAssistant::WebRtc::offered << true;
    }

    void webRtcThatCannotPlayFallsBackToHls()
    {
        QFETCH(FakeHomeAssistant::WebRtc, mode);
        QFETCH(bool, cut);
        HlsTestServer hls;
        QVERIFY(hls.start());
        server_->setStreamURL(hls.playlist().toString());
        server_->setWebRtc(mode);
        if (cut) {
            server_->setWebRtcCutAfter(3s);
            controller_->setWatchTimings({500ms, 2s});
        }
        controller_->start(camera_);
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->frame().isNull(), 10000);
        if (cut) {
            QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 20000);
            QVERIFY(!controller_->hlsURL());
            QTRY_VERIFY_WITH_TIMEOUT(!controller_->playerReady(), 20000);
            // The proxy is back while HLS starts.
            QTRY_VERIFY_WITH_TIMEOUT(!controller_->frame().isNull(), 10000);
        }
        if (mode == FakeHomeAssistant::WebRtc::answerWithheld) {
            QTRY_COMPARE(delays_.pending(), 1);
            QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{5s});
            QVERIFY(!controller_->frame().isNull());
            QVERIFY(delays_.fireNext(5s));
        }
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady() && controller_->hlsURL(), 30000);
        QCOMPARE(controller_->hlsURL(), std::optional(hls.playlist()));
        QVERIFY(!controller_->playsOverWebRtc());
        QCOMPARE(controller_->status(), Status::live());
        QCOMPARE(messagesOfType(QStringLiteral("camera/stream")), 1);
        QCOMPARE(messagesOfType(QStringLiteral("camera/webrtc/offer")),
                 mode == FakeHomeAssistant::WebRtc::notOffered ||
                         mode == FakeHomeAssistant::WebRtc::unknown
                     ? 0
                     : 1);
        QTRY_COMPARE(server_->webRtcSenders(), 0);
    }

    // Stopping the camera unsubscribes, which ends the server's session, and leaves no GStreamer
    // thread nor socket of the stream behind.
    void stopEndsTheSessionAndThePipeline()
    {
        // GStreamer's own lasting threads (its clock, Qt Multimedia's) are there before the count.
        controller_->start(camera_);
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 20000);
        controller_->stop();
        QTRY_COMPARE(server_->webRtcSenders(), 0);
        const int threadsBefore = threads();
        const int socketsBefore = sockets();

        controller_->start(camera_);
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 20000);
        QVERIFY(threads() > threadsBefore);
        QCOMPARE(server_->webRtcSenders(), 1);
        controller_->stop();
        QVERIFY(!controller_->player());
        QTRY_COMPARE(server_->webRtcSenders(), 0);
        QCOMPARE(messagesOfType(QStringLiteral("unsubscribe_events")), 2);
        QTRY_VERIFY_WITH_TIMEOUT(threads() <= threadsBefore, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sockets() <= socketsBefore, 10000);
    }
};

VARNO_TEST_MAIN(TestWebRtcCameras)
#include "test_webrtc_cameras.moc"
