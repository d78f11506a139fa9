// HLS cameras played by libmpv, against a live stream that the real ffmpeg encodes and a loopback
// HTTP server serves.

#include "sources/preferences.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"
#include "support/hls_test_server.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

CameraSource playerCamera(const QString& url)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Porch");
    source.kind = SourceKind::player;
    source.url = url;
    return source;
}

QUrl withCredentials(QUrl url, const QString& user, const QString& password)
{
    url.setUserName(user);
    url.setPassword(password);
    return url;
}

// What the surface paints into a small picture: not black once a picture is there.
QImage painted(VideoSurface& surface)
{
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    surface.paint(painter, QRectF(0, 0, 160, 90), true, false);
    return image;
}

bool hasColour(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); x += 5) {
            if (qGray(image.pixel(x, y)) > 40)
                return true;
        }
    }
    return false;
}

} // namespace

class TestPlayerPipeline : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home_;
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

private Q_SLOTS:
    void initTestCase()
    {
        MemoryTokenBackend::install();
        // An mpv configuration that would show in every request if it were read.
        QVERIFY(QDir().mkpath(home_.filePath(QStringLiteral(".config/mpv"))));
        QFile config(home_.filePath(QStringLiteral(".config/mpv/mpv.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("user-agent=read-the-user-config\n");
        config.close();
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral(".config")).toUtf8());
        qputenv("MPV_HOME", home_.filePath(QStringLiteral(".config/mpv")).toUtf8());
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        settings_ = std::make_shared<QSettings>(home_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        delays_ = ManualDelays();
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory());
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
    }

    // Over plain http the password goes once the camera has asked for it, then on every request.
    void playsWithCredentialsOnceAsked()
    {
        HlsTestServer server;
        QVERIFY(server.start(QSize(1280, 720)));
        server.requireCredentials(QStringLiteral("viewer"), QStringLiteral("pa ss"));
        const CameraSource camera = playerCamera(
            withCredentials(server.playlist(), QStringLiteral("viewer"), QStringLiteral("pa ss"))
                .toString(QUrl::FullyEncoded));
        Preferences(settings_).setAspect(camera.id, 4.0 / 3.0);

        controller_->start(camera);
        QCOMPARE(controller_->status(), Status::connecting());
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady() || controller_->status().isFailed(),
                                 30000);
        QVERIFY2(controller_->playerReady(), qPrintable(controller_->status().message));
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(controller_->player());
        QCOMPARE(controller_->aspect(), 16.0 / 9.0);
        QCOMPARE(Preferences(settings_).aspect(camera.id), 16.0 / 9.0);
        QTRY_VERIFY_WITH_TIMEOUT(hasColour(painted(*controller_->player())), 10000);

        const QList<HlsTestServer::Request> requests = server.requests();
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(),
                            [](const auto& r) { return r.target.endsWith(".ts"); }));
        QCOMPARE(requests.first().status, 401);
        QCOMPARE(requests.first().authorization, QByteArray());
        for (const HlsTestServer::Request& request : requests.mid(1)) {
            QCOMPARE(request.status, 200);
            QVERIFY(request.userAgent != "read-the-user-config");
        }
    }

    // A live stream shows the present: its first segment is the newest the playlist names, not
    // one three back as FFmpeg's HLS reader would take.
    void livePlaylistStartsAtItsNewestSegment()
    {
        HlsTestServer server;
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(server.publishedSegments() >= 4, 30000);
        controller_->start(playerCamera(server.playlist().toString()));
        const auto firstSegment = [&server]() -> qsizetype {
            const QList<HlsTestServer::Request> requests = server.requests();
            for (qsizetype i = 0; i < requests.size(); ++i) {
                if (requests.at(i).target.endsWith(".ts"))
                    return i;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(firstSegment() >= 0, 30000);
        const QList<HlsTestServer::Request> requests = server.requests();
        // The playlist answered last before it is the one the player chose from.
        QByteArray newest;
        for (qsizetype i = 0; i < firstSegment(); ++i) {
            if (!requests.at(i).newestSegment.isEmpty())
                newest = requests.at(i).newestSegment;
        }
        QVERIFY(!newest.isEmpty());
        QVERIFY2(requests.at(firstSegment()).target.endsWith('/' + newest),
                 requests.at(firstSegment()).target + " is not " + newest);
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 30000);
    }

    void refusedWithoutCredentials()
    {
        HlsTestServer server;
        QVERIFY(server.start());
        server.requireCredentials(QStringLiteral("viewer"), QStringLiteral("secret"));
        controller_->start(playerCamera(server.playlist().toString()));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 30000);
        QVERIFY(controller_->status().message.endsWith(QStringLiteral("Retrying in 2 s\u2026")));
        QVERIFY(!controller_->playerReady());
        QVERIFY(!server.requests().isEmpty());
        QCOMPARE(server.requests().first().status, 401);
    }

    void unusableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("pendingRetries");
        QTest::newRow("no scheme") << QStringLiteral("cam.local/live/index.m3u8")
                                   << QStringLiteral("The address is not valid.") << 0;
        QTest::newRow("nothing listens")
            << QStringLiteral("http://127.0.0.1:9/live/index.m3u8")
            << QStringLiteral("loading failed. Retrying in 2 s\u2026") << 1;
    }

    void unusableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        QFETCH(int, pendingRetries);
        controller_->start(playerCamera(address));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 30000);
        QCOMPARE(controller_->status().message, message);
        QCOMPARE(delays_.pending(), pendingRetries);
    }

    // A stream that dies after it played does not stay live.
    void deadStreamGivesThePictureBack()
    {
        HlsTestServer server;
        QVERIFY(server.start());
        controller_->start(playerCamera(server.playlist().toString()));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 30000);
        server.stopServing();
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 60000);
        QVERIFY2(controller_->status().message.endsWith(QStringLiteral("Retrying in 2 s\u2026")),
                 qPrintable(controller_->status().message));
        QVERIFY(!controller_->playerReady());
        QCOMPARE(delays_.pending(), 1);
    }

    // Live, then the server stops answering in the middle of a segment: mpv waits for ever, the
    // picture freezes, and the camera is restarted.
    void frozenStreamIsRestarted()
    {
        HlsTestServer server;
        QVERIFY(server.start());
        controller_->setWatchTimings({500ms, 2s});
        controller_->start(playerCamera(server.playlist().toString()));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->playerReady(), 30000);
        server.stallSegments();
        QTRY_COMPARE_WITH_TIMEOUT(
            controller_->status(),
            Status::failed(
                QStringLiteral("The camera stopped sending pictures. Retrying in 2 s\u2026")),
            30000);
        QVERIFY(!controller_->playerReady());
        QVERIFY(!controller_->player());
    }

    void stopDoesNotWaitForAStalledRead()
    {
        HlsTestServer server;
        QVERIFY(server.start());
        server.stallSegments();
        controller_->start(playerCamera(server.playlist().toString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(server.requests().cbegin(), server.requests().cend(),
                        [](const auto& r) { return r.target.endsWith(".ts"); }),
            30000);
        QTest::qWait(200); // mpv is now inside the read of the stalled segment
        QElapsedTimer clock;
        clock.start();
        controller_->stop();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(controller_->status(), Status::idle());
        QVERIFY(!controller_->player());
    }
};

VARNO_TEST_MAIN(TestPlayerPipeline)
#include "test_player_pipeline.moc"
