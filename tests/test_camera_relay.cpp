// The loopback relay between the stream players and the cameras: what the players may fetch and
// with what, against real servers on two loopback addresses, the real libmpv and the real ffmpeg.

#include "base/messages.h"
#include "net/camera_relay.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/relay_request.h"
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
#include <QTcpSocket>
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

// A player's connection to the relay, as plain as ffmpeg's: one request, and what comes back as
// it came. Lives on the test's thread.
class PlayerConnection
{
public:
    explicit PlayerConnection(const QUrl& url, const QByteArray& fields = {})
    {
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_,
                         [this] { received_ += socket_.readAll(); });
        socket_.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        socket_.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                      " HTTP/1.1\r\nHost: " + url.authority().toUtf8() + "\r\n" + fields + "\r\n");
    }

    bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
    const QByteArray& received() const { return received_; }
    QByteArray head() const
    {
        const qsizetype end = received_.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received_.left(end + 4);
    }
    QByteArray body() const { return received_.mid(head().size()); }
    int status() const { return head().mid(9, 3).toInt(); }
    // A field of the head, by its name in lower case; empty when it has none.
    QByteArray field(const QByteArray& name) const
    {
        for (const QByteArray& line : head().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    // Whether the answer arrived whole by its own framing (its length or its last chunk).
    bool whole() const
    {
        if (head().isEmpty())
            return false;
        if (field("transfer-encoding") == "chunked")
            return body().endsWith("\r\n0\r\n\r\n") || body() == "0\r\n\r\n";
        const QByteArray length = field("content-length");
        return !length.isEmpty() && body().size() >= length.toLongLong();
    }

private:
    QTcpSocket socket_;
    QByteArray received_;
};

// A playlist of about `size` bytes: `count` segments, each named relative to the playlist.
QByteArray playlistOfSize(qsizetype size)
{
    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (int i = 0; playlist.size() < size; ++i)
        playlist += "#EXTINF:2.000,\nsegment_" + QByteArray::number(i) + ".ts?session=4c1e\n";
    return playlist;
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
        CameraRelay::keepLoopbackOffProxies();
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

    // The relay's thread never writes the environment, which other threads read at any time
    // (getenv and setenv race in glibc); main() keeps the relay off proxies before any thread
    // runs. First in this program to open the relay: its thread starts here.
    void relayLeavesTheEnvironmentAlone()
    {
        qputenv("no_proxy", "127.0.0.2");
        HttpTestServer cameraHost;
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = openPictureRelay(cameraHost, &error);
        const QByteArray seen = qgetenv("no_proxy");
        CameraRelay::keepLoopbackOffProxies();
        QVERIFY2(stream, qPrintable(error));
        QCOMPARE(seen, QByteArray("127.0.0.2"));
        QCOMPARE(qgetenv("no_proxy"), QByteArray("127.0.0.2,127.0.0.1"));
        std::unique_ptr<QNetworkReply> reply(get(stream->address()));
        QCOMPARE(statusOf(reply.get()), 200);
    }

    void readsRequestHeads_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("request");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<int>("origin");
        QTest::addColumn<QByteArray>("pathAndQuery");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("ffmpeg") << QByteArray("GET /abc/0/live/seg.ts?x=1 HTTP/1.1\r\nRange: "
                                              "bytes=10-\r\nConnection: close\r\n\r\n")
                                << true << QByteArray("abc") << 0 << QByteArray("/live/seg.ts?x=1")
                                << QByteArray("bytes=10-") << false;
        QTest::newRow("HTTP/1.0 asking to stay")
            << QByteArray("GET /abc/12/ HTTP/1.0\nconnection: Keep-Alive\n\n") << true
            << QByteArray("abc") << 12 << QByteArray("/") << QByteArray() << true;
        QTest::newRow("HTTP/1.0") << QByteArray("GET /abc/1/x HTTP/1.0\r\n\r\n") << true
                                  << QByteArray("abc") << 1 << QByteArray("/x") << QByteArray()
                                  << false;
        QTest::newRow("no origin index")
            << QByteArray("GET /abc/x HTTP/1.1\r\n\r\n") << true << QByteArray() << -1
            << QByteArray() << QByteArray() << true;
        QTest::newRow("signed index")
            << QByteArray("GET /abc/+1/x HTTP/1.1\r\n\r\n") << true << QByteArray("abc") << -1
            << QByteArray("/x") << QByteArray() << true;
        QTest::newRow("absolute target")
            << QByteArray("GET http://a/abc/0/x HTTP/1.1\r\n\r\n") << true << QByteArray() << -1
            << QByteArray() << QByteArray() << true;
        QTest::newRow("no request line") << QByteArray("hello\r\n\r\n") << false << QByteArray()
                                         << -1 << QByteArray() << QByteArray() << true;
        // A bare CR would end the Range field of the request to the camera and start another.
        QTest::newRow("bare CR in a field")
            << QByteArray("GET /abc/0/x HTTP/1.1\r\nRange: bytes=0-\r\vConnection: close\r\n\r\n")
            << false << QByteArray() << -1 << QByteArray() << QByteArray() << true;
        QTest::newRow("control character in a field")
            << QByteArray("GET /abc/0/x HTTP/1.1\r\nRange: bytes=0-\x01\r\n\r\n") << false
            << QByteArray() << -1 << QByteArray() << QByteArray() << true;
        QTest::newRow("tab in a field")
            << QByteArray("GET /abc/0/x HTTP/1.1\r\nRange:\tbytes=5-\r\n\r\n") << true
            << QByteArray("abc") << 0 << QByteArray("/x") << QByteArray("bytes=5-") << true;
    }

    void readsRequestHeads()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, request);
        const std::optional<RelayRequest> read = readRelayRequest(head);
        QCOMPARE(read.has_value(), request);
        if (!read)
            return;
        QTEST(read->secret, "secret");
        QTEST(read->originIndex, "origin");
        QTEST(read->pathAndQuery, "pathAndQuery");
        QTEST(read->range, "range");
        QTEST(read->keepAlive, "keepAlive");
    }

    // A camera that breaks off an answer after its head: the player learns it at once and never
    // takes what came for the whole answer.
    void brokenOffAnswersEndAtOnce_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("whole"); // what the camera sent was whole after all
        const QByteArray part(400, 'x');
        const QByteArray playlist = playlistOfSize(3000);
        QTest::newRow("Content-Length short")
            << "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: 1000\r\n\r\n" + part
            << int(HttpTestServer::End::close) << false;
        QTest::newRow("Content-Length short, reset")
            << "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: 1000\r\n\r\n" + part
            << int(HttpTestServer::End::reset) << false;
        QTest::newRow("chunked without its last chunk")
            << "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nTransfer-Encoding: chunked\r\n\r\n"
               "190\r\n" +
                   part + "\r\n"
            << int(HttpTestServer::End::close) << false;
        QTest::newRow("reset mid-playlist")
            << "HTTP/1.1 200 OK\r\nContent-Type: "
               "application/vnd.apple.mpegurl\r\nContent-Length: " +
                   QByteArray::number(playlist.size()) + "\r\n\r\n" + playlist.left(1500)
            << int(HttpTestServer::End::reset) << false;
        QTest::newRow("chunked playlist without its last chunk")
            << "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
               "Transfer-Encoding: chunked\r\n\r\n5dc\r\n" +
                   playlist.left(1500) + "\r\n"
            << int(HttpTestServer::End::close) << false;
        QTest::newRow("length by closing, whole")
            << "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n" + part
            << int(HttpTestServer::End::close) << true;
    }

    void brokenOffAnswersEndAtOnce()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, end);
        QFETCH(bool, whole);
        HttpTestServer cameraHost;
        cameraHost.route("/clip", HttpTestServer::raw(answer, HttpTestServer::End(end)));
        QNetworkRequest request(cameraHost.url(QStringLiteral("/clip")));
        followRedirectsByHand(request);
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = CameraRelay::open(request, false, &error);
        QVERIFY2(stream, qPrintable(error));

        PlayerConnection player(stream->address());
        QTRY_VERIFY_WITH_TIMEOUT(!cameraHost.requests().isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cameraHost.openConnections(), 0, 10000);
        // The player's own time-out is a minute: from the cut on, a second is generous.
        QTRY_VERIFY_WITH_TIMEOUT(player.closed() || player.whole(), 1000);
        if (whole) {
            QCOMPARE(player.status(), 200);
            QVERIFY(player.whole());
            return;
        }
        QVERIFY2(player.status() < 200 || player.status() >= 300 || !player.whole(),
                 player.received().left(300).constData());
    }

    // Statuses without a body get none, and a body the camera packed despite being asked not to
    // goes on packed, saying so.
    void bodiesAsHttpSays_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("encoding");
        const QByteArray packed("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\xc8\x4c\x2e\x29\x2d"
                                "\x4a\x05\x00\x89\x4f\xdb\x16\x07\x00\x00\x00",
                                27); // "picture", gzip
        QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray()
                             << QByteArray();
        QTest::newRow("304") << QByteArray("HTTP/1.1 304 Not Modified\r\nETag: \"a1\"\r\n\r\n")
                             << QByteArray() << QByteArray();
        QTest::newRow("gzip, with length")
            << "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Encoding: gzip\r\n"
               "Content-Length: 27\r\n\r\n" +
                   packed
            << packed << QByteArray("gzip");
        QTest::newRow("gzip, by closing")
            << "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Encoding: gzip\r\n\r\n" +
                   packed
            << "1b\r\n" + packed + "\r\n0\r\n\r\n"
            << QByteArray("gzip");
    }

    void bodiesAsHttpSays()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, encoding);
        HttpTestServer cameraHost;
        cameraHost.route("/answer", HttpTestServer::raw(answer));
        QNetworkRequest request(cameraHost.url(QStringLiteral("/answer")));
        followRedirectsByHand(request);
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = CameraRelay::open(request, false, &error);
        QVERIFY2(stream, qPrintable(error));

        PlayerConnection player(stream->address(), "Connection: close\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(player.closed(), 10000);
        QCOMPARE(player.status(), answer.mid(9, 3).toInt());
        QCOMPARE(player.body(), body);
        QCOMPARE(player.field("content-encoding"), encoding);
        if (body.isEmpty())
            QCOMPARE(player.field("transfer-encoding"), QByteArray());
        QCOMPARE(cameraHost.requests().first().header("accept-encoding"), QByteArray("identity"));
    }

    // Playlists are read whole up to their ceiling, however much the relay buffers of other
    // answers, and rewritten in time linear in their size.
    void playlistsUpToTheirCeiling_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("0.9 MiB") << qsizetype(0.9 * 1024 * 1024) << 200;
        QTest::newRow("2 MiB") << qsizetype(2 * 1024 * 1024) << 200;
        QTest::newRow("3.9 MiB") << qsizetype(3.9 * 1024 * 1024) << 200;
        QTest::newRow("4.1 MiB") << qsizetype(4.1 * 1024 * 1024) << 502;
    }

    void playlistsUpToTheirCeiling()
    {
        QFETCH(qsizetype, size);
        QFETCH(int, status);
        const QByteArray playlist = playlistOfSize(size);
        HttpTestServer cameraHost;
        cameraHost.route("/live/index.m3u8",
                         HttpTestServer::body(200, playlist, "application/vnd.apple.mpegurl"));
        QNetworkRequest request(cameraHost.url(QStringLiteral("/live/index.m3u8")));
        followRedirectsByHand(request);
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = CameraRelay::open(request, false, &error);
        QVERIFY2(stream, qPrintable(error));

        std::unique_ptr<QNetworkReply> reply(get(stream->address()));
        QCOMPARE(statusOf(reply.get()), status);
        if (status != 200)
            return;
        const QByteArray relayFolder = stream->address().toEncoded().chopped(10); // "index.m3u8"
        QByteArray expected = playlist;
        expected.replace("\nsegment_", "\n" + relayFolder + "segment_");
        QCOMPARE(reply->readAll(), expected);
    }

    // A playlist cannot make the relay keep any number of origins, nor slow every stream down
    // by naming many: a stream keeps the 64 named last, and always its camera's.
    void otherOriginsAreBounded()
    {
        HttpTestServer cameraHost;
        HttpTestServer segmentHost(QHostAddress(QStringLiteral("127.0.0.2")));
        segmentHost.route("/seg/last.ts", HttpTestServer::body(200, "segment", "video/mp2t"));
        QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
        // Ports nothing listens on, on a loopback address of no server here.
        for (int i = 0; i < 10'000; ++i)
            playlist += "#EXTINF:2.000,\nhttp://127.0.0.3:" + QByteArray::number(20'000 + i) +
                        "/seg/" + QByteArray::number(i) + ".ts\n";
        playlist +=
            "#EXTINF:2.000,\n" + segmentHost.url(QStringLiteral("/seg/last.ts")).toEncoded() + '\n';
        cameraHost.route("/live/index.m3u8",
                         HttpTestServer::body(200, playlist, "application/vnd.apple.mpegurl"));
        QNetworkRequest request(cameraHost.url(QStringLiteral("/live/index.m3u8")));
        followRedirectsByHand(request);
        QString error;
        std::unique_ptr<CameraRelay::Stream> stream = CameraRelay::open(request, true, &error);
        QVERIFY2(stream, qPrintable(error));

        QByteArray rewritten;
        for (int fetch = 0; fetch < 2; ++fetch) {
            std::unique_ptr<QNetworkReply> reply(get(stream->address()));
            QCOMPARE(statusOf(reply.get()), 200);
            rewritten = reply->readAll();
        }
        QCOMPARE(stream->otherOriginCount(), 64);
        const QList<QByteArray> lines = rewritten.trimmed().split('\n');
        const QUrl first = QUrl::fromEncoded(lines.at(3));
        const QUrl last = QUrl::fromEncoded(lines.last());
        QVERIFY2(first.port() == stream->address().port(), lines.at(3).constData());

        std::unique_ptr<QNetworkReply> reply(get(first));
        QCOMPARE(statusOf(reply.get()), 404);
        reply.reset(get(last));
        QCOMPARE(statusOf(reply.get()), 200);
        QCOMPARE(reply->readAll(), QByteArray("segment"));
        reply.reset(get(stream->address()));
        QCOMPARE(statusOf(reply.get()), 200);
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
