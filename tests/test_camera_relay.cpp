// The loopback relay between the stream players and the cameras: what the players may fetch and
// with what, against real servers on two loopback addresses, the real libmpv and the real ffmpeg.

#include "frames/messages.h"
#include "net/camera_relay.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/playlist_rewrite.h"
#include "sources/keychain.h"
#include "stream/stream_controller.h"
#include "support/digest_guard.h"
#include "support/http_test_server.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"
#include "support/tls_front.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QByteArray password = "pa55 w\xc3\xb6rd";
const QByteArray token = "tok-3f9a1c77e2";

QByteArray basic()
{
    return "Basic " + ("viewer:" + password).toBase64();
}

CameraSource camera(SourceKind kind, const QUrl& url, bool withPassword)
{
    QUrl address = url;
    if (withPassword) {
        address.setUserName(QStringLiteral("viewer"));
        address.setPassword(QString::fromUtf8(password));
    }
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Yard");
    source.kind = kind;
    source.url = address.toString(QUrl::FullyEncoded);
    return source;
}

HttpTestServer::Response basicChallenge()
{
    return HttpTestServer::body(401, "Authorization required.\n", "text/plain",
                                {{"WWW-Authenticate", "Basic realm=\"yard\""}});
}

// The children of this process that run `program`.
QList<qint64> childrenRunning(const QByteArray& program)
{
    QList<qint64> found;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ..."; comm may hold spaces, so from its closing parenthesis.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const QByteArray comm =
            text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        if (rest.size() > 1 && rest.at(1) == self.toLatin1() && comm == program)
            found.append(entry.toLongLong());
    }
    return found;
}

QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class TestCameraRelay : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir media_;
    QStringList segments_; // file names, in order
    QByteArray playlist_;  // as ffmpeg wrote it
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;
    QNetworkAccessManager network_;

    // `playlistHost` serves the playlist, whose segments are absolute addresses on
    // `segmentHost`. It has no end, as a camera's: ffmpeg keeps running and asking again.
    void serve(HttpTestServer& playlistHost, HttpTestServer& segmentHost)
    {
        serve(playlistHost, segmentHost,
              [&](const QString& path) { return segmentHost.url(path).toEncoded(); });
    }

    void serve(HttpTestServer& playlistHost, HttpTestServer& segmentHost,
               const std::function<QByteArray(const QString& path)>& address)
    {
        QByteArray listed;
        for (const QByteArray& line : playlist_.split('\n')) {
            if (line.startsWith("#EXT-X-ENDLIST") || line.startsWith("#EXT-X-PLAYLIST-TYPE"))
                continue;
            if (!line.isEmpty() && !line.startsWith('#'))
                listed += address(QStringLiteral("/seg/") + QString::fromUtf8(line)) + '\n';
            else
                listed += line + '\n';
        }
        playlistHost.route("/live/index.m3u8",
                           HttpTestServer::body(200, listed, "application/vnd.apple.mpegurl"));
        for (const QString& name : std::as_const(segments_)) {
            QFile file(media_.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            segmentHost.route("/seg/" + name.toUtf8(),
                              HttpTestServer::body(200, file.readAll(), "video/mp2t"));
        }
    }

    // Live once is enough: a stream of a few seconds may end before the check.
    bool wentLive_ = false;

    bool isPlaying(SourceKind kind) const
    {
        return kind == SourceKind::player ? controller_->playerReady() : wentLive_;
    }

    QNetworkReply* get(const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reply = network_.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(15000);
        return reply;
    }

    // A relay stream for a camera host that serves one picture at /snap.jpg; null, with the
    // reason in `error`, when the relay cannot listen.
    static std::unique_ptr<CameraRelay::Stream> openPictureRelay(HttpTestServer& cameraHost,
                                                                 QString* error)
    {
        cameraHost.route("/snap.jpg", HttpTestServer::body(200, "picture", "image/jpeg"));
        QNetworkRequest request(cameraHost.url(QStringLiteral("/snap.jpg")));
        followRedirectsByHand(request);
        return CameraRelay::open(request, false, error);
    }

private Q_SLOTS:
    void initTestCase()
    {
        MemoryTokenBackend::install();
        // A proxy that answers nobody: the players must never be sent through it to the relay.
        // The second loopback address is the user's own exception, as a camera on the LAN is.
        qputenv("http_proxy", "http://127.0.0.1:9");
        qputenv("no_proxy", "127.0.0.2");
        // A short stream on disk: four one-second segments.
        QProcess encoder;
        encoder.setWorkingDirectory(media_.path());
        encoder.start(QStringLiteral("/usr/bin/ffmpeg"), {"-hide_banner",
                                                          "-loglevel",
                                                          "error",
                                                          "-f",
                                                          "lavfi",
                                                          "-i",
                                                          "testsrc=size=320x240:rate=15",
                                                          "-t",
                                                          "4",
                                                          "-c:v",
                                                          "libx264",
                                                          "-pix_fmt",
                                                          "yuv420p",
                                                          "-g",
                                                          "15",
                                                          "-bf",
                                                          "0",
                                                          "-f",
                                                          "hls",
                                                          "-hls_time",
                                                          "1",
                                                          "-hls_list_size",
                                                          "0",
                                                          "-hls_playlist_type",
                                                          "vod",
                                                          "index.m3u8"});
        QVERIFY(encoder.waitForFinished(60000));
        QCOMPARE(encoder.exitCode(), 0);
        QFile playlist(media_.filePath(QStringLiteral("index.m3u8")));
        QVERIFY(playlist.open(QIODevice::ReadOnly));
        playlist_ = playlist.readAll();
        for (const QByteArray& line : playlist_.split('\n')) {
            if (line.startsWith("#EXT-X-ENDLIST") || line.startsWith("#EXT-X-PLAYLIST-TYPE"))
                continue;
            if (!line.isEmpty() && !line.startsWith('#'))
                segments_.append(QString::fromUtf8(line));
        }
        QVERIFY(segments_.size() >= 3);
    }

    void init()
    {
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        delays_ = ManualDelays();
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory());
        controller_->setMaxPixelSize(320);
        wentLive_ = false;
        connect(controller_.get(), &StreamController::statusChanged, this,
                [this] { wentLive_ = wentLive_ || controller_->status() == Status::live(); });
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
    }

    void rewritesPlaylists_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("relative segment")
            << QByteArray("#EXTM3U\n#EXTINF:1,\nseg1.ts\n")
            << QByteArray("#EXTM3U\n#EXTINF:1,\nrelay:http://cam/live/seg1.ts\n");
        QTest::newRow("absolute path, query kept")
            << QByteArray("#EXTINF:1,\r\n/other/seg.ts?x=1\r\n")
            << QByteArray("#EXTINF:1,\r\nrelay:http://cam/other/seg.ts?x=1\r\n");
        QTest::newRow("another origin stays") << QByteArray("https://cdn.example/seg.ts\n")
                                              << QByteArray("https://cdn.example/seg.ts\n");
        QTest::newRow("attributes")
            << QByteArray("#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"10@0\"\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k\"\n")
            << QByteArray("#EXT-X-MAP:URI=\"relay:http://cam/live/init.mp4\",BYTERANGE=\"10@0\"\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k\"\n");
    }

    void rewritesPlaylists()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QByteArray, expected);
        const QUrl source(QStringLiteral("http://cam/live/index.m3u8"));
        const QByteArray rewritten =
            rewritePlaylist(playlist, source, [&](const QUrl& url) -> std::optional<QUrl> {
                if (!isSameOrigin(url, source))
                    return std::nullopt;
                return QUrl(QStringLiteral("relay:") + url.toString());
            });
        QCOMPARE(rewritten, expected);
    }

    // The camera asks for its password; the host of its segments never gets it.
    void segmentsOnAnotherHostGetNoCredentials_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("digest");
        QTest::newRow("player, Basic") << int(SourceKind::player) << false;
        QTest::newRow("player, Digest SHA-256") << int(SourceKind::player) << true;
        QTest::newRow("ffmpeg, Basic") << int(SourceKind::ffmpeg) << false;
        QTest::newRow("ffmpeg, Digest SHA-256") << int(SourceKind::ffmpeg) << true;
    }

    void segmentsOnAnotherHostGetNoCredentials()
    {
        QFETCH(int, kind);
        QFETCH(bool, digest);
        HttpTestServer cameraHost;
        HttpTestServer segmentHost(QHostAddress(QStringLiteral("127.0.0.2")));
        serve(cameraHost, segmentHost);
        DigestGuard guard({"viewer", password, "yard", {"SHA-256"}});
        cameraHost.setGuard(
            [&](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
                if (digest)
                    return guard.check(request);
                if (request.header("authorization") == basic())
                    return std::nullopt;
                return basicChallenge();
            });

        controller_->start(
            camera(SourceKind(kind), cameraHost.url(QStringLiteral("/live/index.m3u8")), true));
        QTRY_VERIFY2_WITH_TIMEOUT(isPlaying(SourceKind(kind)),
                                  qPrintable(controller_->status().message), 30000);

        QVERIFY(!segmentHost.requests().isEmpty());
        for (const HttpTestServer::Request& request : segmentHost.requests())
            QCOMPARE(request.header("authorization"), QByteArray());
        const QList<HttpTestServer::Request> asked = cameraHost.requests();
        QCOMPARE(asked.first().header("authorization"), QByteArray());
        QVERIFY(asked.size() >= 2);
        for (const HttpTestServer::Request& request : asked.mid(1)) {
            if (digest)
                QVERIFY(request.header("authorization").startsWith("Digest "));
            else
                QCOMPARE(request.header("authorization"), basic());
        }
        if (digest)
            QCOMPARE(guard.accepted().first().algorithm, QByteArray("SHA-256"));
    }

    // ffmpeg's process-list entry shows the relay, never the camera's secrets.
    void ffmpegHoldsNoSecret()
    {
        HttpTestServer cameraHost;
        HttpTestServer segmentHost(QHostAddress(QStringLiteral("127.0.0.2")));
        serve(cameraHost, segmentHost);
        cameraHost.setGuard(
            [&](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
                if (request.header("authorization") == "Bearer " + token)
                    return std::nullopt;
                return basicChallenge();
            });
        const CameraSource source =
            camera(SourceKind::ffmpeg, cameraHost.url(QStringLiteral("/live/index.m3u8")), true);
        QVERIFY(Keychain::set(QString::fromLatin1(token), canonicalUuid(source.id)));

        // The programs of earlier tests end within their 2 s of grace.
        QTRY_VERIFY_WITH_TIMEOUT(childrenRunning("ffmpeg").isEmpty(), 15000);
        controller_->start(source);
        QTRY_VERIFY_WITH_TIMEOUT(wentLive_, 30000);
        const QList<qint64> ffmpeg = childrenRunning("ffmpeg");
        QCOMPARE(ffmpeg.size(), 1);
        const QByteArray arguments = procFile(ffmpeg.first(), "cmdline");
        const QByteArray environment = procFile(ffmpeg.first(), "environ");
        Keychain::set(std::nullopt, canonicalUuid(source.id));

        QVERIFY(arguments.contains("http://127.0.0.1:"));
        QVERIFY(!arguments.contains(QByteArray::number(cameraHost.port())));
        for (const QByteArray& secret : {token, password, QByteArray("pa55"),
                                         QUrl::toPercentEncoding(QString::fromUtf8(password))}) {
            QVERIFY2(!arguments.contains(secret), arguments.constData());
            QVERIFY(!environment.contains(secret));
        }
        QCOMPARE(cameraHost.requests().first().header("authorization"), "Bearer " + token);
        QVERIFY(!segmentHost.requests().isEmpty());
        for (const HttpTestServer::Request& request : segmentHost.requests())
            QCOMPARE(request.header("authorization"), QByteArray());
    }

    // A self-signed HLS camera is trusted on first use, as the other kinds are.
    void selfSignedCameraIsTrustedOnFirstUse()
    {
        const auto identity = TlsFront::makeIdentity(QStringLiteral("camera.local"));
        const auto other = TlsFront::makeIdentity(QStringLiteral("camera.local"));
        QVERIFY(identity && other);
        HttpTestServer cameraHost;
        serve(cameraHost, cameraHost, [](const QString& path) { return path.toUtf8(); });
        TlsFront front(cameraHost.port(), *identity);
        CameraSource source =
            camera(SourceKind::player, front.url(cameraHost.url("/live/index.m3u8")), false);

        controller_->start(source);
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 30000);
        QVERIFY2(controller_->status().message.startsWith(QStringLiteral("SSL handshake failed")),
                 qPrintable(controller_->status().message));
        QCOMPARE(controller_->status().certificate, identity->certificate);
        QVERIFY(cameraHost.requests().isEmpty());

        source.certificateSHA256 = certificateFingerprint(identity->certificate);
        controller_->start(source);
        QTRY_VERIFY2_WITH_TIMEOUT(controller_->playerReady(),
                                  qPrintable(controller_->status().message), 30000);

        source.certificateSHA256 = certificateFingerprint(other->certificate);
        controller_->start(source);
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 30000);
        QVERIFY2(controller_->status().message.startsWith(Messages::certificateChanged()),
                 qPrintable(controller_->status().message));
        QCOMPARE(controller_->status().certificate, identity->certificate);
    }

    void unknownAndEndedPathsGet404()
    {
        HttpTestServer cameraHost;
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = openPictureRelay(cameraHost, &error);
        QVERIFY2(stream, qPrintable(error));
        const QUrl address = stream->address();
        QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
        // 128 random bits, in hexadecimal, lead the path.
        QVERIFY(
            QRegularExpression(QStringLiteral("^/[0-9a-f]{32}/")).match(address.path()).hasMatch());

        std::unique_ptr<QNetworkReply> reply(get(address));
        QCOMPARE(statusOf(reply.get()), 200);
        QCOMPARE(reply->readAll(), QByteArray("picture"));

        QUrl guessed = address;
        guessed.setPath(QStringLiteral("/0123456789abcdef0123456789abcdef/0/snap.jpg"));
        for (const QUrl& url : {guessed, address.resolved(QUrl(QStringLiteral("/")))}) {
            reply.reset(get(url));
            QCOMPARE(statusOf(reply.get()), 404);
        }

        stream.reset();
        reply.reset(get(address));
        QCOMPARE(statusOf(reply.get()), 404);
        QCOMPARE(cameraHost.requests().size(), 1);
    }

    // The relay opens connections to the camera's origin and to where its redirects lead, the
    // latter without credentials.
    void redirectsLeadWithoutCredentials()
    {
        HttpTestServer cameraHost;
        HttpTestServer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")));
        elsewhere.route("/moved.jpg", HttpTestServer::body(200, "picture", "image/jpeg"));
        cameraHost.route(
            "/snap.jpg",
            HttpTestServer::body(
                302, "", "text/plain",
                {{"Location", elsewhere.url(QStringLiteral("/moved.jpg")).toEncoded()}}));
        cameraHost.setGuard(
            [&](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
                if (request.header("authorization") == basic())
                    return std::nullopt;
                return basicChallenge();
            });
        const std::optional<QNetworkRequest> request =
            camera(SourceKind::player, cameraHost.url(QStringLiteral("/snap.jpg")), true)
                .request(std::nullopt);
        QVERIFY(request);
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = CameraRelay::open(*request, false, &error);
        QVERIFY2(stream, qPrintable(error));

        std::unique_ptr<QNetworkReply> reply(get(stream->address()));
        QCOMPARE(statusOf(reply.get()), 200);
        QCOMPARE(reply->readAll(), QByteArray("picture"));
        QCOMPARE(cameraHost.requests().size(), 2);
        QCOMPARE(cameraHost.requests().last().header("authorization"), basic());
        QCOMPARE(elsewhere.requests().size(), 1);
        QCOMPARE(elsewhere.requests().first().header("authorization"), QByteArray());
    }

    // Its address is in the process list; another user who reads it there gets nothing.
    void anotherUserIsRefused()
    {
        if (::getuid() != 0)
            QSKIP("Needs root to connect as another user.");
        HttpTestServer cameraHost;
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = openPictureRelay(cameraHost, &error);
        QVERIFY2(stream, qPrintable(error));

        const auto fetchAs = [&](const QStringList& user) {
            QProcess curl;
            curl.start(QStringLiteral("/usr/bin/setpriv"),
                       user + QStringList{QStringLiteral("/usr/bin/curl"), "-s", "-o", "/dev/null",
                                          "-w", "%{http_code}", stream->address().toString()});
            // The test's event loop must run: the camera server lives on this thread.
            QSignalSpy finished(&curl, &QProcess::finished);
            if (curl.state() != QProcess::NotRunning)
                finished.wait(15000);
            return curl.readAllStandardOutput();
        };
        QCOMPARE(fetchAs({"--reuid=65534", "--regid=65534", "--clear-groups"}), "000");
        QCOMPARE(cameraHost.requests().size(), 0);
        QCOMPARE(fetchAs({}), "200");
        QCOMPARE(cameraHost.requests().size(), 1);
    }
};

VARNO_TEST_MAIN(TestCameraRelay)
#include "test_camera_relay.moc"
