// Home Assistant cameras from end to end: the fake server's MJPEG proxy and WebSocket interface,
// a live HLS stream that the real ffmpeg encodes, libmpv playing it.

#include "stream/home_assistant_pipeline.h"
#include "stream/stream_controller.h"
#include "support/fake_home_assistant.h"
#include "support/hls_test_server.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include "sources/keychain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString entityId = QStringLiteral("camera.driveway");

QJsonObject entityState(const QString& state)
{
    return {{QStringLiteral("entity_id"), entityId},
            {QStringLiteral("state"), state},
            {QStringLiteral("attributes"), QJsonObject{}}};
}

// The pipeline as the program makes it, with a playlist wait short enough for tests.
PipelineFactory quickPlaylistWait()
{
    return [](PipelineContext context) -> std::unique_ptr<Pipeline> {
        return std::make_unique<HomeAssistantPipeline>(std::move(context), 1s);
    };
}

} // namespace

class TestHomeAssistantPipeline : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<FakeHomeAssistant> server_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;
    CameraSource camera_;

    int streamRequests() const
    {
        int count = 0;
        for (const QJsonObject& message : server_->webSocketObjects())
            count += message.value(QLatin1String("type")) == QLatin1String("camera/stream");
        return count;
    }

private Q_SLOTS:
    void initTestCase() { MemoryTokenBackend::install(); }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        server_ = std::make_unique<FakeHomeAssistant>();
        QVERIFY(server_->listen());
        server_->setStates({entityState(QStringLiteral("idle"))});
        server_->setFramePeriod(50ms);
        delays_ = ManualDelays();
        controller_ = std::make_unique<StreamController>(
            nullptr,
            std::make_shared<QSettings>(dir_.filePath(QStringLiteral("s.conf")),
                                        QSettings::IniFormat),
            delays_.factory(), quickPlaylistWait());

        camera_ = CameraSource();
        camera_.id = QUuid::createUuid();
        camera_.name = QStringLiteral("Driveway");
        camera_.kind = SourceKind::homeassistant;
        camera_.url = server_->baseURL().toString();
        camera_.entity = entityId;
        QVERIFY(Keychain::set(server_->token(), canonicalUuid(camera_.id)));
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
        server_.reset();
    }

    void refusedStarts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("message");
        QTest::newRow("address") << QStringLiteral("not an address") << entityId << true
                                 << QStringLiteral("The Home Assistant address is not valid.");
        QTest::newRow("entity") << QString() << QString() << true
                                << QStringLiteral("Pick a camera in Settings.");
        QTest::newRow("token") << QString() << entityId << false
                               << QStringLiteral("A Home Assistant token is needed.");
    }

    void refusedStarts()
    {
        QFETCH(QString, url);
        QFETCH(QString, entity);
        QFETCH(bool, token);
        QFETCH(QString, message);
        if (!url.isEmpty())
            camera_.url = url;
        camera_.entity = entity;
        if (!token)
            QVERIFY(Keychain::set(std::nullopt, canonicalUuid(camera_.id)));
        controller_->start(camera_);
        QTRY_COMPARE(controller_->status(), Status::failed(message));
        QCOMPARE(delays_.pending(), 0);
        QTest::qWait(100);
        QCOMPARE(server_->httpRequests().size(), 0);
    }

    void offlineCameraStopsTheProxy_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("unavailable") << QStringLiteral("unavailable");
        QTest::newRow("unknown") << QStringLiteral("unknown");
    }

    void offlineCameraStopsTheProxy()
    {
        QFETCH(QString, state);
        server_->setStates({entityState(state)});
        controller_->start(camera_);
        QTRY_VERIFY(controller_->status().isFailed());
        QCOMPARE(controller_->status().message,
                 QStringLiteral("Home Assistant reports this camera as offline (%1). "
                                "Retrying in 2 s\u2026")
                     .arg(state));
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});
        QSignalSpy frames(controller_.get(), &StreamController::frameChanged);
        QTest::qWait(300);
        QCOMPARE(frames.count(), 0);
        QCOMPARE(streamRequests(), 0);
    }

    // The proxy's pictures first; HLS takes over once it plays; when it dies, the proxy is back
    // and HLS is asked for again later, without the status turning failed.
    void hlsTakesOverAndFallsBack()
    {
        HlsTestServer hls;
        QVERIFY(hls.start());
        server_->setStreamURL(hls.playlist().toString());
        controller_->start(camera_);
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->frame().isNull(), 10000);
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(!controller_->playerReady());

        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 30000);
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(controller_->frame().isNull());
        QCOMPARE(controller_->hlsURL(), std::optional(hls.playlist()));
        QVERIFY(controller_->player());
        QSignalSpy frames(controller_.get(), &StreamController::frameChanged);
        QTest::qWait(300);
        QCOMPARE(frames.count(), 0); // the proxy has stopped

        QList<Status> statuses;
        connect(controller_.get(), &StreamController::statusChanged, &frames,
                [&] { statuses.append(controller_->status()); });
        hls.stopServing();
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->playerReady(), 60000);
        QVERIFY(!controller_->player());
        QCOMPARE(controller_->hlsURL(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->frame().isNull(), 10000);
        QCOMPARE(controller_->status(), Status::live());
        QCOMPARE(statuses, QList<Status>{});
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{5s});
    }

    // A server behind a reverse proxy at a path: the WebSocket and the playlist Home Assistant
    // names from "/" are both reached below that path.
    void hlsPlaysBehindAPath()
    {
        HlsTestServer hls;
        QVERIFY(hls.start());
        server_->setBasePath(QStringLiteral("/ha"));
        server_->setHlsDirectory(hls.directory());
        server_->setStreamURL(QStringLiteral("/api/hls/0f1e2d3c4b5a/index.m3u8"));
        camera_.url = server_->baseURL().toString() + QStringLiteral("/ha/");
        controller_->start(camera_);

        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 30000);
        QCOMPARE(controller_->status(), Status::live());
        const QUrl playlist = server_->baseURL().resolved(
            QUrl(QStringLiteral("/ha/api/hls/0f1e2d3c4b5a/index.m3u8")));
        QCOMPARE(controller_->hlsURL(), std::optional(playlist));
        // One connection asks how the camera streams, the next for its HLS stream.
        QCOMPARE(server_->requestCount("/ha/api/websocket"), 2);
        QCOMPARE(server_->requestCount("/api/websocket"), 0);
    }

    // A player that freezes after the takeover hands back to the proxy, as a failed one does.
    void frozenPlayerFallsBackToTheProxy()
    {
        HlsTestServer hls;
        QVERIFY(hls.start());
        server_->setStreamURL(hls.playlist().toString());
        controller_->setWatchTimings({500ms, 2s});
        controller_->start(camera_);
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 30000);
        hls.stallSegments();
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->playerReady(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->frame().isNull(), 10000);
        QCOMPARE(controller_->status(), Status::live());
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{5s});
    }

    void refusedStreamIsAskedForFiveTimes()
    {
        server_->setStreamError(QStringLiteral("start_stream_failed"), QStringLiteral("no"));
        controller_->start(camera_);
        QList<std::chrono::milliseconds> expected;
        for (const auto pause : {5s, 10s, 15s, 20s}) {
            expected.append(pause);
            QTRY_COMPARE(delays_.requested(), expected);
            // The proxy carries on; the first refusal may come before its first picture.
            QTRY_COMPARE(controller_->status(), Status::live());
            QVERIFY(delays_.fireNext());
        }
        QTRY_COMPARE(streamRequests(), 5);
        QTest::qWait(300);
        QCOMPARE(streamRequests(), 5);
        QCOMPARE(delays_.pending(), 0);
        QCOMPARE(controller_->status(), Status::live());
    }

    void playlistThatNeverAppearsIsAFailedAttempt()
    {
        server_->setPlaylistMisses(1000000);
        controller_->start(camera_);
        QTRY_COMPARE_WITH_TIMEOUT(delays_.requested(), QList<std::chrono::milliseconds>{5s}, 10000);
        QVERIFY(server_->requestCount(server_->playlistPath().toUtf8()) >= 1);
        QVERIFY(!controller_->playerReady());
    }

    void stopEndsEveryPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("WebSocket exchange") << QStringLiteral("websocket");
        QTest::newRow("playlist wait") << QStringLiteral("playlist");
        QTest::newRow("pause") << QStringLiteral("pause");
    }

    void stopEndsEveryPhase()
    {
        QFETCH(QString, phase);
        if (phase == QLatin1String("websocket"))
            server_->setIgnored(QStringLiteral("camera/stream"));
        else if (phase == QLatin1String("playlist"))
            server_->setPlaylistMisses(1000000);
        else
            server_->setStreamError(QStringLiteral("start_stream_failed"), QStringLiteral("no"));
        controller_ = std::make_unique<StreamController>(
            nullptr,
            std::make_shared<QSettings>(dir_.filePath(QStringLiteral("s.conf")),
                                        QSettings::IniFormat),
            delays_.factory(), [](PipelineContext context) -> std::unique_ptr<Pipeline> {
                return std::make_unique<HomeAssistantPipeline>(std::move(context), 3s);
            });
        controller_->start(camera_);
        if (phase == QLatin1String("websocket"))
            QTRY_COMPARE(streamRequests(), 1);
        else if (phase == QLatin1String("playlist"))
            QTRY_VERIFY(server_->requestCount(server_->playlistPath().toUtf8()) >= 1);
        else
            QTRY_COMPARE(delays_.pending(), 1);

        controller_->stop();
        QCOMPARE(controller_->status(), Status::idle());
        QCOMPARE(delays_.pending(), 0);
        QSignalSpy changes(controller_.get(), &StreamController::statusChanged);
        QTest::qWait(3500); // past the playlist wait's own limit
        QCOMPARE(changes.count(), 0);
        QCOMPARE(delays_.pending(), 0);
        QCOMPARE(streamRequests(), 1);
        QVERIFY(!controller_->player());
        QVERIFY(controller_->frame().isNull());
    }
};

VARNO_TEST_MAIN(TestHomeAssistantPipeline)
#include "test_home_assistant_pipeline.moc"
