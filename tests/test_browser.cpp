#include "browser/browser.h"
#include "sources/keychain.h"
#include "support/fake_home_assistant.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace {

CameraSource camera(SourceKind kind, const QString& url, std::optional<QString> entity = {})
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Driveway");
    source.kind = kind;
    source.url = url;
    source.entity = std::move(entity);
    return source;
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryTokenBackend> tokens_;
    QList<QUrl> opened_;
    int beeps_ = 0;
    std::unique_ptr<Browser> browser_;
    FakeHomeAssistant server_;

    // Opens and waits until the browser either opened something or beeped.
    void openAndWait(const CameraSource& source)
    {
        const qsizetype before = opened_.size() + beeps_;
        browser_->open(source);
        QTRY_VERIFY_WITH_TIMEOUT(opened_.size() + beeps_ > before, 15000);
    }

    CameraSource homeAssistantCamera(bool withToken = true)
    {
        CameraSource source =
            camera(SourceKind::homeassistant, server_.baseURL().toString() + QStringLiteral("/"),
                   QStringLiteral("camera.driveway"));
        if (withToken)
            tokens_->seed(canonicalUuid(source.id), server_.token());
        return source;
    }

    void serveTheDrivewayState()
    {
        server_.setStates(QJsonArray{QJsonObject{
            {QStringLiteral("entity_id"), QStringLiteral("camera.driveway")},
            {QStringLiteral("state"), QStringLiteral("idle")},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("access_token"), QStringLiteral("entity+token/=")},
                         {QStringLiteral("friendly_name"), QStringLiteral("Driveway")}}}}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        tokens_ = MemoryTokenBackend::install();
        QVERIFY(server_.listen());
        serveTheDrivewayState();
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        opened_.clear();
        beeps_ = 0;
        browser_ = std::make_unique<Browser>(
            nullptr,
            [this](const QUrl& url) {
                opened_.append(url);
                return true;
            },
            [this] { ++beeps_; });
    }

    void canOpen_data()
    {
        QTest::addColumn<CameraSource>("source");
        QTest::addColumn<bool>("expected");
        QTest::newRow("device") << camera(SourceKind::device, QStringLiteral("http://x")) << false;
        QTest::newRow("player, blank and capitals")
            << camera(SourceKind::player, QStringLiteral(" \tHTTPS://cam.local/live.m3u8")) << true;
        QTest::newRow("ffmpeg, rtsp")
            << camera(SourceKind::ffmpeg, QStringLiteral("rtsp://cam.local/stream")) << false;
        QTest::newRow("ffmpeg, http")
            << camera(SourceKind::ffmpeg, QStringLiteral("http://cam.local/stream")) << true;
        QTest::newRow("mjpeg, empty") << camera(SourceKind::mjpeg, QString()) << false;
        QTest::newRow("snapshot") << camera(SourceKind::snapshot, QStringLiteral("http://a/b.jpg"))
                                  << true;
        QTest::newRow("home assistant")
            << camera(SourceKind::homeassistant, QStringLiteral("http://ha.local:8123"),
                      QStringLiteral("camera.door"))
            << true;
        QTest::newRow("home assistant, no entity")
            << camera(SourceKind::homeassistant, QStringLiteral("http://ha.local:8123")) << false;
        QTest::newRow("home assistant, empty entity")
            << camera(SourceKind::homeassistant, QStringLiteral("http://ha.local:8123"), QString())
            << false;
        QTest::newRow("home assistant, no scheme")
            << camera(SourceKind::homeassistant, QStringLiteral("ha.local:8123"),
                      QStringLiteral("camera.door"))
            << false;
    }

    void canOpen()
    {
        QFETCH(CameraSource, source);
        QFETCH(bool, expected);
        QCOMPARE(Browser::canOpen(source), expected);
    }

    void opensTheTrimmedAddress()
    {
        openAndWait(camera(SourceKind::player, QStringLiteral("  HTTP://cam.local/live.m3u8\t")));
        QCOMPARE(opened_, QList<QUrl>{QUrl(QStringLiteral("http://cam.local/live.m3u8"))});
    }

    // The browser asks for them itself; in the address they would stay in its history.
    void opensTheAddressWithoutUserNameAndPassword_data()
    {
        QTest::addColumn<CameraSource>("source");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("user and password")
            << camera(SourceKind::mjpeg,
                      QStringLiteral("http://admin:s%C3%A9cret@cam.local:8080/video?x=1"))
            << QUrl(QStringLiteral("http://cam.local:8080/video?x=1"));
        QTest::newRow("user only")
            << camera(SourceKind::snapshot, QStringLiteral(" https://viewer@cam.local/snap.jpg "))
            << QUrl(QStringLiteral("https://cam.local/snap.jpg"));
        QTest::newRow("ffmpeg over http")
            << camera(SourceKind::ffmpeg, QStringLiteral("http://a:b@cam.local/stream"))
            << QUrl(QStringLiteral("http://cam.local/stream"));
    }

    void opensTheAddressWithoutUserNameAndPassword()
    {
        QFETCH(CameraSource, source);
        QFETCH(QUrl, expected);
        openAndWait(source);
        QCOMPARE(opened_, QList<QUrl>{expected});
        QVERIFY(!opened_.first().toString().contains(u'@'));
    }

    void beepsForAddressesNotForTheBrowser_data()
    {
        QTest::addColumn<CameraSource>("source");
        QTest::newRow("rtsp") << camera(SourceKind::ffmpeg, QStringLiteral("rtsp://cam/stream"));
        QTest::newRow("file") << camera(SourceKind::player, QStringLiteral("file:///etc/passwd"));
        QTest::newRow("device") << camera(SourceKind::device, QString());
        QTest::newRow("unparsable") << camera(SourceKind::mjpeg, QStringLiteral("http://[::1"));
    }

    void beepsForAddressesNotForTheBrowser()
    {
        QFETCH(CameraSource, source);
        openAndWait(source);
        QCOMPARE(beeps_, 1);
        QVERIFY(opened_.isEmpty());
    }

    void homeAssistantWithoutTokenBeeps()
    {
        const CameraSource source = homeAssistantCamera(false);
        QVERIFY(Browser::canOpen(source));
        const int requests = int(server_.httpRequests().size());
        openAndWait(source);
        QCOMPARE(beeps_, 1);
        QVERIFY(opened_.isEmpty());
        QCOMPARE(server_.httpRequests().size(), requests);
    }

    // Never its HLS playlist, which Firefox saves as a file: the MJPEG proxy, with the entity's
    // own access token, also when the server offers a live stream.
    void homeAssistantOpensTheProxyStream()
    {
        server_.setStreamURL(server_.playlistPath());
        const int connections = server_.webSocketConnections();
        openAndWait(homeAssistantCamera());
        QCOMPARE(opened_.size(), 1);
        const QUrl url = opened_.first();
        QCOMPARE(url.path(), QStringLiteral("/api/camera_proxy_stream/camera.driveway"));
        QCOMPARE(url.query(QUrl::FullyDecoded), QStringLiteral("token=entity+token/="));
        QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("token=entity%2Btoken%2F%3D"));
        QCOMPARE(server_.webSocketConnections(), connections);
    }

    void homeAssistantWithoutAccessTokenBeeps()
    {
        server_.setStates(QJsonArray{QJsonObject{
            {QStringLiteral("entity_id"), QStringLiteral("camera.driveway")},
            {QStringLiteral("state"), QStringLiteral("idle")},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("friendly_name"), QStringLiteral("Driveway")}}}}});
        openAndWait(homeAssistantCamera());
        serveTheDrivewayState();
        QCOMPARE(beeps_, 1);
        QVERIFY(opened_.isEmpty());
    }
};

VARNO_TEST_GUILESS_MAIN(TestBrowser)
#include "test_browser.moc"
