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

// Puts the credentials into the address itself, percent-encoded: the space becomes %20 and ö
// becomes %C3%B6. Each call makes a new id, and since remembered authorisation belongs to a
// camera, tests that start one twice reuse the returned source.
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

// A snapshot camera gets a single JPEG per request; the other kinds, ffmpeg and player included,
// get the same picture as an MJPEG stream.
HttpTestServer::Response picture(SourceKind kind)
{
    const QByteArray jpeg = encodeJpeg(QImage(QSize(320, 240), QImage::Format_RGB32));
    return kind == SourceKind::snapshot ? HttpTestServer::body(200, jpeg, "image/jpeg")
                                        : HttpTestServer::mjpeg({jpeg}, 100ms);
}

// The server keeps a reference to the guard object, so the DigestGuard must live for as long as
// requests are handled.
void guard(HttpTestServer& server, DigestGuard& digest)
{
    server.setGuard(
        [&digest](const HttpTestServer::Request& request) { return digest.check(request); });
}

// The whole header value expected for Basic, "admin:" plus the password in Base64, so tests can
// compare it exactly rather than by its prefix.
QByteArray basic(const QByteArray& secret = password)
{
    return "Basic " + ("admin:" + secret).toBase64();
}

} // namespace

// Each test sets up its own loopback server and starts the controller on it. The checks then read
// the requests the server recorded and what the DigestGuard accepted or refused, because the
// status alone does not show which credentials were sent.
class TestDigestCameras : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the backend is in place before any controller is
    // built.
    void initTestCase() { MemoryTokenBackend::install(); }

    void init()
    {
        // Any warning fails a test, so unexpected complaints from the network or image code do not
        // pass unnoticed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        delays_ = ManualDelays();
        // Without a pipeline factory the controller picks its own pipeline for each source kind.
        // Its delays are manual, so a snapshot camera fetches again only when a test fires the
        // delay.
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory());
        controller_->setMaxPixelSize(640);
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
    }

    // Four source kinds with four offers each. The kind travels as an int and is cast back in the
    // test.
    void goesLive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArrayList>("offered");
        QTest::addColumn<bool>("oneHeader");
        QTest::addColumn<bool>("staleOnce");
        QTest::addColumn<QByteArray>("chosen");
        const QByteArray md5 = "MD5";
        const QByteArray sha = "SHA-256";
        // ffmpeg and the player reach the camera through Varno's relay, which answers for them.
        for (const SourceKind kind :
             {SourceKind::mjpeg, SourceKind::snapshot, SourceKind::ffmpeg, SourceKind::player}) {
            const QByteArray name = rawValue(kind).toUtf8();
            QTest::newRow(name + ", MD5")
                << int(kind) << QByteArrayList{md5} << false << false << md5;
            QTest::newRow(name + ", SHA-256")
                << int(kind) << QByteArrayList{sha} << false << false << sha;
            // MD5 is listed first and SHA-256 is still expected, so the choice goes by strength
            // and not by order.
            QTest::newRow(name + ", MD5 then SHA-256 in one header")
                << int(kind) << QByteArrayList{md5, sha} << true << false << sha;
            QTest::newRow(name + ", SHA-256 then MD5, stale nonce")
                << int(kind) << QByteArrayList{sha, md5} << false << true << sha;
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
        // Context object for the connection. It is declared after seen and so destroyed before it,
        // which ends the connection before the list goes away; the controller lives on until
        // cleanup(), where stop() may change the status again.
        QObject listening;
        connect(controller_.get(), &StreamController::statusChanged, &listening,
                [&] { seen.append(controller_->status()); });
        controller_->start(camera(SourceKind(kind), server.url(QStringLiteral("/cam"))));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 20000);
        // The 401 that opens the exchange must not appear as a failure, not even briefly before
        // the camera goes live.
        QVERIFY(
            std::none_of(seen.cbegin(), seen.cend(), [](const Status& s) { return s.isFailed(); }));

        // Over plain http no password goes until the camera asks, and then never Basic to a
        // camera that asks for Digest: the answer to the strongest challenge offered.
        const QList<HttpTestServer::Request> requests = server.requests();
        QCOMPARE(requests.first().header("authorization"), QByteArray());
        QCOMPARE(digest.staleChallenges(), staleOnce ? 1 : 0);
        // Two requests are the bare one and its answer. With a stale nonce there is a third: the
        // first answer is refused with a fresh nonce, which is then answered.
        QCOMPARE(requests.size(), staleOnce ? 3 : 2);
        QCOMPARE(digest.accepted().size(), 1);
        QCOMPARE(digest.accepted().first().algorithm, chosen);
        // The count belongs to the nonce, so it is 1 even after a stale challenge, when the
        // accepted answer uses the new nonce.
        QCOMPARE(digest.accepted().first().count, 1);
        for (const HttpTestServer::Request& request : requests)
            QVERIFY(!request.header("authorization").startsWith("Basic"));

        if (SourceKind(kind) == SourceKind::snapshot) {
            // The next fetches answer the same nonce at once, counting up.
            for (int count = 2; count <= 3; ++count) {
                // Waits until the pipeline has asked for its next fetch; firing earlier would find
                // nothing to run.
                QTRY_COMPARE(delays_.pending(), 1);
                QVERIFY(delays_.fireNext());
                QTRY_COMPARE_WITH_TIMEOUT(digest.accepted().size(), count, 15000);
                QCOMPARE(digest.accepted().last().count, count);
                QCOMPARE(digest.accepted().last().nonce, digest.accepted().first().nonce);
            }
            // Two rounds cost exactly two requests, so neither fetch went through another 401
            // first.
            QCOMPARE(server.requests().size(), requests.size() + 2);
            // A bare request does not count as refused, only an answer that was turned down, here
            // the stale one.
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

        // The server knows the real password while the address carries "guess", so the Digest
        // answer is well formed but wrong.
        controller_->start(camera(SourceKind(kind), server.url(QStringLiteral("/cam")), "guess"));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::failed(notAuthorized), 15000);
        // Nothing, then one digest answer; the report comes after the refusal of that.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(digest.refused(), 1);
        // A snapshot camera still has its next fetch waiting, but nothing here fires it; the MJPEG
        // stream leaves no delay behind.
        QCOMPARE(delays_.pending(), SourceKind(kind) == SourceKind::snapshot ? 1 : 0);
    }

    void basicOnlyWhenTheCameraAsksForIt_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArrayList>("challenges"); // WWW-Authenticate fields of the 401
        // Whether the server lets the right Basic header through. If not, it answers 401 to
        // everything and the test expects the failed status.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("answered"); // Basic goes in a second request
        for (const SourceKind kind : {SourceKind::mjpeg, SourceKind::snapshot}) {
            const QByteArray name = kind == SourceKind::mjpeg ? "mjpeg" : "snapshot";
            const QByteArrayList basicOnly{"Basic realm=\"cam\""};
            QTest::newRow(name + ", Basic, accepted") << int(kind) << basicOnly << true << true;
            QTest::newRow(name + ", Basic, refused") << int(kind) << basicOnly << false << true;
            // A 401 that names no scheme at all is still answered with Basic.
            QTest::newRow(name + ", no challenge") << int(kind) << QByteArrayList{} << true << true;
            // The Digest offer uses an algorithm that is not supported, so it must be passed over
            // for the Basic one beside it rather than end the attempt.
            QTest::newRow(name + ", Basic beside an unusable Digest")
                << int(kind)
                << QByteArrayList{"Digest realm=\"cam\", nonce=\"n\", algorithm=SHA-512-256",
                                  "Basic realm=\"cam\""}
                << true << true;
            // Nothing here can be answered, so the password is not sent and a single request is
            // all the server sees.
            QTest::newRow(name + ", only a scheme Varno does not speak")
                << int(kind) << QByteArrayList{"Negotiate"} << false << false;
        }
    }

    void basicOnlyWhenTheCameraAsksForIt()
    {
        QFETCH(int, kind);
        QFETCH(QByteArrayList, challenges);
        QFETCH(bool, accepted);
        QFETCH(bool, answered);
        HttpTestServer server;
        server.route("/cam", picture(SourceKind(kind)));
        HttpTestServer::Headers fields;
        // One header field per challenge, so a row with two challenges sends two WWW-Authenticate
        // fields.
        for (const QByteArray& challenge : challenges)
            fields.append({"WWW-Authenticate", challenge});
        server.setGuard(
            [&](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
                // Returning nothing lets the request go on to the route; a response returned here
                // replaces it.
                if (accepted && request.header("authorization") == basic())
                    return std::nullopt;
                return HttpTestServer::body(401, "Authorization required.\n", "text/plain", fields);
            });

        const CameraSource source = camera(SourceKind(kind), server.url(QStringLiteral("/cam")));
        controller_->start(source);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(),
                                  accepted ? Status::live() : Status::failed(notAuthorized), 15000);
        QCOMPARE(server.requests().size(), answered ? 2 : 1);
        QCOMPARE(server.requests().first().header("authorization"), QByteArray());
        if (answered)
            QCOMPARE(server.requests().last().header("authorization"), basic());
        // The second half needs a camera that has gone live once, since what it checks is the
        // remembered success.
        if (!accepted)
            return;

        // Remembered: starting again, the camera gets Basic at once.
        controller_->stop();
        // Also the index of the next request: with 2 recorded so far, the restart must add just
        // one, at index 2, already carrying Basic.
        const qsizetype before = server.requests().size();
        controller_->start(source);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        QCOMPARE(server.requests().size(), before + 1);
        QCOMPARE(server.requests().at(before).header("authorization"), basic());
    }

    // A reconnection answers the Digest challenge it met before at once, counting on.
    void digestIsRememberedAcrossStarts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("mjpeg") << int(SourceKind::mjpeg);
        QTest::newRow("snapshot") << int(SourceKind::snapshot);
    }

    void digestIsRememberedAcrossStarts()
    {
        QFETCH(int, kind);
        HttpTestServer server;
        server.route("/cam", picture(SourceKind(kind)));
        DigestGuard digest({"admin", password, "cameras@127.0.0.1", {"SHA-256", "MD5"}});
        guard(server, digest);
        const CameraSource source = camera(SourceKind(kind), server.url(QStringLiteral("/cam")));
        controller_->start(source);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        QCOMPARE(server.requests().size(), 2);

        controller_->stop();
        controller_->start(source);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        // One request for the second start, against two for the first: the known nonce is answered
        // without waiting for a 401.
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(digest.accepted().size(), 2);
        QCOMPARE(digest.accepted().last().nonce, digest.accepted().first().nonce);
        // The server has seen this nonce once before, so the reconnection must continue with 2;
        // starting over at 1 would look like a replay.
        QCOMPARE(digest.accepted().last().count, 2);

        // Another camera at the same address has asked nothing yet.
        CameraSource other = source;
        // Same address and credentials, different id: what was learnt is kept per camera, not per
        // address.
        other.id = QUuid::createUuid();
        controller_->stop();
        controller_->start(other);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        // Three requests from before, then a bare one at index 3 and its answer at index 4.
        QCOMPARE(server.requests().size(), 5);
        QCOMPARE(server.requests().at(3).header("authorization"), QByteArray());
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
        // A second server on its own port, which makes it a different origin even though both are
        // on the loopback address.
        HttpTestServer other;
        other.route("/moved", picture(SourceKind(kind)));
        DigestGuard digest({"admin", password, "cameras@127.0.0.1", {"SHA-256", "MD5"}});
        guard(other, digest);
        HttpTestServer server;
        // The redirect target is a plain address without user name or password, so credentials
        // could only come from the source's own address.
        server.route(
            "/cam",
            HttpTestServer::body(
                302, "", "text/plain",
                {{"Location",
                  other.url(QStringLiteral("/moved")).toString(QUrl::FullyEncoded).toUtf8()}}));

        controller_->start(camera(SourceKind(kind), server.url(QStringLiteral("/cam"))));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::failed(notAuthorized), 15000);
        QCOMPARE(server.requests().size(), 1);
        // The redirect is followed once and the challenge ends the attempt. A second request here
        // would mean that the challenge had been answered.
        QCOMPARE(other.requests().size(), 1);
        QCOMPARE(other.requests().first().header("authorization"), QByteArray());
    }
};

VARNO_TEST_GUILESS_MAIN(TestDigestCameras)
#include "test_digest_cameras.moc"
