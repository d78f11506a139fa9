// MJPEG and snapshot cameras behind Digest authorisation, from end to end over loopback, against
// a server that checks every answer for real.

#include "stream/stream_controller.h"
#include "support/digest_guard.h"
#include "support/http_test_server.h"
#include "support/jpeg_samples.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString notAuthorized =
    QStringLiteral("Not authorized (HTTP 401). A token or username/password is needed.");
// A password that must be percent-decoded from the address before it is hashed.
const QByteArray password = "pa:ss w\xc3\xb6rd";

CameraSource camera(SourceKind kind, QUrl url, const QByteArray& secret = password)
{
    url.setUserName(QStringLiteral("admin"));
    url.setPassword(QString::fromUtf8(secret));
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Gate");
    source.kind = kind;
    source.url = url.toString(QUrl::FullyEncoded);
    return source;
}

HttpTestServer::Response picture(SourceKind kind)
{
    const QByteArray jpeg = encodeJpeg(QImage(QSize(320, 240), QImage::Format_RGB32));
    return kind == SourceKind::snapshot ? HttpTestServer::body(200, jpeg, "image/jpeg")
                                        : HttpTestServer::mjpeg({jpeg}, 100ms);
}

void guard(HttpTestServer& server, DigestGuard& digest)
{
    server.setGuard(
        [&digest](const HttpTestServer::Request& request) { return digest.check(request); });
}

QByteArray basic(const QByteArray& secret = password)
{
    return "Basic " + ("admin:" + secret).toBase64();
}

} // namespace

class TestDigestCameras : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

private Q_SLOTS:
    void initTestCase() { MemoryTokenBackend::install(); }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        delays_ = ManualDelays();
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory());
        controller_->setMaxPixelSize(640);
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
    }

    void goesLive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArrayList>("offered");
        QTest::addColumn<bool>("oneHeader");
        QTest::addColumn<bool>("staleOnce");
        QTest::addColumn<QByteArray>("chosen");
        const QByteArray md5 = "MD5";
        const QByteArray sha = "SHA-256";
        for (const SourceKind kind : {SourceKind::mjpeg, SourceKind::snapshot}) {
            const QByteArray name = kind == SourceKind::mjpeg ? "mjpeg" : "snapshot";
            QTest::newRow(name + ", MD5")
                << int(kind) << QByteArrayList{md5} << false << false << md5;
            QTest::newRow(name + ", SHA-256")
                << int(kind) << QByteArrayList{sha} << false << false << sha;
            QTest::newRow(name + ", MD5 then SHA-256 in one header")
                << int(kind) << QByteArrayList{md5, sha} << true << false << sha;
            QTest::newRow(name + ", SHA-256 then MD5, stale nonce")
                << int(kind) << QByteArrayList{sha, md5} << false << true << sha;
        }
        // ffmpeg (mpv's too) answers MD5 alone, only the last Digest challenge it is given, and
        // never a stale nonce: it goes live when MD5 comes last, as RFC 7616 has servers order
        // them.
        for (const SourceKind kind : {SourceKind::ffmpeg, SourceKind::player}) {
            const QByteArray name = kind == SourceKind::ffmpeg ? "ffmpeg" : "player";
            QTest::newRow(name + ", MD5")
                << int(kind) << QByteArrayList{md5} << false << false << md5;
            QTest::newRow(name + ", SHA-256 then MD5")
                << int(kind) << QByteArrayList{sha, md5} << false << false << md5;
        }
    }

    void goesLive()
    {
        QFETCH(int, kind);
        QFETCH(QByteArrayList, offered);
        QFETCH(bool, oneHeader);
        QFETCH(bool, staleOnce);
        QFETCH(QByteArray, chosen);
        HttpTestServer server;
        server.route("/cam", picture(SourceKind(kind)));
        DigestGuard digest({"admin", password, "cameras@127.0.0.1", offered, oneHeader, staleOnce});
        guard(server, digest);

        QList<Status> seen;
        QObject listening;
        connect(controller_.get(), &StreamController::statusChanged, &listening,
                [&] { seen.append(controller_->status()); });
        controller_->start(camera(SourceKind(kind), server.url(QStringLiteral("/cam"))));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 20000);
        QVERIFY(
            std::none_of(seen.cbegin(), seen.cend(), [](const Status& s) { return s.isFailed(); }));

        // Basic first, as for any camera; then the answer to the strongest challenge offered.
        const QList<HttpTestServer::Request> requests = server.requests();
        QCOMPARE(requests.first().header("authorization"), basic());
        QCOMPARE(digest.staleChallenges(), staleOnce ? 1 : 0);
        QCOMPARE(requests.size(), staleOnce ? 3 : 2);
        QCOMPARE(digest.accepted().size(), 1);
        QCOMPARE(digest.accepted().first().algorithm, chosen);
        const bool ownClient =
            SourceKind(kind) == SourceKind::mjpeg || SourceKind(kind) == SourceKind::snapshot;
        if (ownClient)
            QCOMPARE(digest.accepted().first().count, 1);

        if (SourceKind(kind) == SourceKind::snapshot) {
            // The next fetches answer the same nonce at once, counting up.
            for (int count = 2; count <= 3; ++count) {
                QTRY_COMPARE(delays_.pending(), 1);
                QVERIFY(delays_.fireNext());
                QTRY_COMPARE_WITH_TIMEOUT(digest.accepted().size(), count, 15000);
                QCOMPARE(digest.accepted().last().count, count);
                QCOMPARE(digest.accepted().last().nonce, digest.accepted().first().nonce);
            }
            QCOMPARE(server.requests().size(), requests.size() + 2);
            QCOMPARE(digest.refused(), staleOnce ? 1 : 0);
        }
    }

    void wrongPasswordIsNotRetried_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("mjpeg") << int(SourceKind::mjpeg);
        QTest::newRow("snapshot") << int(SourceKind::snapshot);
    }

    void wrongPasswordIsNotRetried()
    {
        QFETCH(int, kind);
        HttpTestServer server;
        server.route("/cam", picture(SourceKind(kind)));
        DigestGuard digest({"admin", password, "cameras@127.0.0.1", {"SHA-256", "MD5"}});
        guard(server, digest);

        controller_->start(camera(SourceKind(kind), server.url(QStringLiteral("/cam")), "guess"));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::failed(notAuthorized), 15000);
        // Basic, then one digest answer; the report comes after the refusal of that.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(digest.refused(), 1);
        QCOMPARE(delays_.pending(), SourceKind(kind) == SourceKind::snapshot ? 1 : 0);
    }

    void basicOnlyServerGetsOneRequest_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("mjpeg, accepted") << int(SourceKind::mjpeg) << true;
        QTest::newRow("mjpeg, refused") << int(SourceKind::mjpeg) << false;
        QTest::newRow("snapshot, accepted") << int(SourceKind::snapshot) << true;
        QTest::newRow("snapshot, refused") << int(SourceKind::snapshot) << false;
    }

    void basicOnlyServerGetsOneRequest()
    {
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        HttpTestServer server;
        server.route("/cam", picture(SourceKind(kind)));
        server.setGuard(
            [&](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
                if (accepted && request.header("authorization") == basic())
                    return std::nullopt;
                return HttpTestServer::body(401, "Authorization required.\n", "text/plain",
                                            {{"WWW-Authenticate", "Basic realm=\"cam\""}});
            });

        controller_->start(camera(SourceKind(kind), server.url(QStringLiteral("/cam"))));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(),
                                  accepted ? Status::live() : Status::failed(notAuthorized), 15000);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().header("authorization"), basic());
    }

    // Credentials stay with the camera's own origin: a Digest challenge from the host a
    // redirect leads to is not answered.
    void challengeFromARedirectedHostGetsNoCredentials_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("mjpeg") << int(SourceKind::mjpeg);
        QTest::newRow("snapshot") << int(SourceKind::snapshot);
    }

    void challengeFromARedirectedHostGetsNoCredentials()
    {
        QFETCH(int, kind);
        HttpTestServer other;
        other.route("/moved", picture(SourceKind(kind)));
        DigestGuard digest({"admin", password, "cameras@127.0.0.1", {"SHA-256", "MD5"}});
        guard(other, digest);
        HttpTestServer server;
        server.route(
            "/cam",
            HttpTestServer::body(
                302, "", "text/plain",
                {{"Location",
                  other.url(QStringLiteral("/moved")).toString(QUrl::FullyEncoded).toUtf8()}}));

        controller_->start(camera(SourceKind(kind), server.url(QStringLiteral("/cam"))));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::failed(notAuthorized), 15000);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(other.requests().size(), 1);
        QCOMPARE(other.requests().first().header("authorization"), QByteArray());
    }
};

VARNO_TEST_GUILESS_MAIN(TestDigestCameras)
#include "test_digest_cameras.moc"
