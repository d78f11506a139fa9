// MJPEG and snapshot cameras from end to end over loopback: varno-testcam as the camera, the
// scripted HTTP server where an answer must change between two requests.

#include "net/camera_request.h"
#include "sources/keychain.h"
#include "stream/snapshot_loop.h"
#include "stream/stream_controller.h"
#include "support/http_test_server.h"
#include "support/jpeg_samples.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_camera_process.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace std::chrono_literals;

// Lets the enum travel through addColumn() and QFETCH as itself; it has to stand outside any
// namespace and before the first use.
Q_DECLARE_METATYPE(SnapshotLoop::Afterwards)

namespace {

// The new id on each call keeps tokens stored for one source away from the others. The default
// interval of 2 is what snapshotShowsPictures() finds again as 2000ms.
CameraSource camera(SourceKind kind, const QString& url, double interval = 2)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Garden");
    source.kind = kind;
    source.url = url;
    source.interval = interval;
    return source;
}

// Encoded in full, so that the address reads the same when it is parsed again. A user name and
// password in the URL are kept, which the redirect tests need.
QString text(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// The camera process is started once and serves all tests, with the behaviour chosen in each
// address; controller, delays and settings object are made anew for every test. Retries and
// snapshot polling both wait in delays_, so a second request comes only after fireNext(). Tests
// that must change an answer, or look at the requests, run an HttpTestServer of their own.
class TestStreamPipelines : public QObject
{
    Q_OBJECT

private:
    TestCameraProcess testCamera_;
    QTemporaryDir dir_;
    // Shared, because a test may hand the same settings to further controllers beside controller_.
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

    void startController(const CameraSource& source) { controller_->start(source); }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the first token is stored through Keychain.
        MemoryTokenBackend::install();
        QVERIFY(testCamera_.start({QStringLiteral("--size"), QStringLiteral("1280x720"),
                                   QStringLiteral("--fps"), QStringLiteral("15")}));
    }

    void init()
    {
        // Set before each test because Qt Test forgets the patterns when a test function ends. Any
        // warning then fails the test, even if its own checks pass.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        delays_ = ManualDelays();
        // Takes its factory from the delays_ just replaced, so these two lines keep their order.
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory());
        // Bounds the longer side: the test camera's 1280x720 arrives as 640x360, while a picture
        // of 320x240 stays as it is.
        controller_->setMaxPixelSize(640);
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
    }

    void mjpegGoesLiveAtTheBound()
    {
        // Listens before the start, or the change to connecting would be missed.
        QSignalSpy statuses(controller_.get(), &StreamController::statusChanged);
        controller_->start(camera(SourceKind::mjpeg, text(testCamera_.stream())));
        // Checked without waiting: the status has to change within start() itself.
        QCOMPARE(controller_->status(), Status::connecting());

        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        // 1280 is halved to meet the bound of 640, and 720 with it, so the shape stays 16:9.
        QCOMPARE(controller_->frame().size(), QSize(640, 360));
        QCOMPARE(controller_->aspect(), 16.0 / 9.0);
        // Connecting and live make two. Waited for, since the signal may come later than the
        // status it reports.
        QTRY_VERIFY_WITH_TIMEOUT(statuses.count() >= 2, 1000);
    }

    void closedStreamRetriesWithANewConnection()
    {
        controller_->start(
            camera(SourceKind::mjpeg, text(testCamera_.stream(QStringLiteral("close-after=2")))));
        QTRY_COMPARE_WITH_TIMEOUT(
            controller_->status(),
            Status::failed(QStringLiteral("The stream closed. Retrying in 2 s\u2026")), 15000);
        QVERIFY(!controller_->frame().isNull()); // the last picture stays
        // Exactly one retry is asked for, with the first back-off of 2 s that the message names.
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});

        // The new connection shows pictures again (and closes again after two of them).
        QList<Status> seen;
        // Declared after seen and so destroyed before it: the lambda is disconnected while the
        // list it refers to still exists. Otherwise the stop() in cleanup() could still call it.
        QObject listening; // ends the connection with this test function
        connect(controller_.get(), &StreamController::statusChanged, &listening,
                [&] { seen.append(controller_->status()); });
        QVERIFY(delays_.fireNext());
        QCOMPARE(controller_->status(), Status::connecting());
        // Looks through the statuses recorded so far, not at the current one: the stream closes
        // after two pictures, so live may have passed between two looks.
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(Status::live()), 15000);
    }

    void unauthorizedStaysWithoutRetry()
    {
        controller_->start(camera(SourceKind::mjpeg,
                                  text(testCamera_.stream(QStringLiteral("auth=bearer:secret")))));
        QTRY_COMPARE_WITH_TIMEOUT(
            controller_->status(),
            Status::failed(QStringLiteral(
                "Not authorized (HTTP 401). A token or username/password is needed.")),
            15000);
        // The same request would be refused again, so the controller waits for the user and plans
        // no retry; the message promises none either.
        QCOMPARE(delays_.pending(), 0);
    }

    void storedTokenAuthorizesTheStream()
    {
        const CameraSource source = camera(
            SourceKind::mjpeg, text(testCamera_.stream(QStringLiteral("auth=bearer:secret"))));
        // Stored under the id of this very source and before the start, so that the first request
        // can carry it. The value has to match the one after bearer: in the address.
        QVERIFY(Keychain::set(QStringLiteral("secret"), canonicalUuid(source.id)));
        controller_->start(source);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        // Setting nullopt removes the token again.
        Keychain::set(std::nullopt, canonicalUuid(source.id));
    }

    // Spaces only and a missing scheme are different cases: the second is a readable relative URL,
    // but names no protocol to fetch it with.
    void unusableAddresses_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("url");
        QTest::newRow("mjpeg, spaces only") << int(SourceKind::mjpeg) << QStringLiteral("   ");
        QTest::newRow("mjpeg, no scheme")
            << int(SourceKind::mjpeg) << QStringLiteral("camera.local/video");
        QTest::newRow("snapshot, no scheme")
            << int(SourceKind::snapshot) << QStringLiteral("camera.local/snap.jpg");
    }

    void unusableAddresses()
    {
        QFETCH(int, kind);
        QFETCH(QString, url);
        controller_->start(camera(SourceKind(kind), url));
        QTRY_COMPARE(controller_->status(),
                     Status::failed(QStringLiteral("The address is not valid.")));
        // An address that cannot be used will not improve with time, so no retry is planned.
        QCOMPARE(delays_.pending(), 0);
    }

    void snapshotShowsPictures()
    {
        controller_->start(camera(SourceKind::snapshot, text(testCamera_.snapshot())));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        QCOMPARE(controller_->frame().size(), QSize(640, 360));
        // The next fetch waits for the interval, raised to the floor for short ones.
        QTRY_COMPARE(delays_.pending(), 1);
        // The source's interval of 2 s, handed on in milliseconds; it is above the floor and
        // therefore unchanged.
        QCOMPARE(delays_.requested().last(), 2000ms);
    }

    // Zero and negative intervals would poll without a pause, so they are raised to 200 ms.
    // Not-a-number needs a case of its own, because every ordering comparison with it is false and
    // a plain "less than the floor" lets it through. 0.5 s lies above the floor and becomes 500.
    void snapshotIntervalFloor_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("zero") << 0.0 << 200;
        QTest::newRow("negative") << -3.0 << 200;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 200;
        QTest::newRow("half a second") << 0.5 << 500;
    }

    void snapshotIntervalFloor()
    {
        QFETCH(double, seconds);
        QFETCH(int, milliseconds);
        QCOMPARE(SnapshotLoop::pollingInterval(seconds), std::chrono::milliseconds(milliseconds));
    }

    void snapshotRecoversAfterNotFound()
    {
        HttpTestServer server;
        server.route("/snap.jpg", HttpTestServer::body(404, "gone"));
        // The interval of 0 makes the loop's own delay 200 ms, which can be told from the
        // controller's first back-off of 2 s.
        controller_->start(
            camera(SourceKind::snapshot, text(server.url(QStringLiteral("/snap.jpg"))), 0));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(),
                                  Status::failed(QStringLiteral("Address not found (HTTP 404).")),
                                  15000);

        // Polling goes on, without the controller's back-off.
        server.route("/snap.jpg",
                     HttpTestServer::body(200,
                                          encodeJpeg(QImage(QSize(320, 240), QImage::Format_RGB32)),
                                          "image/jpeg"));
        QTRY_COMPARE(delays_.pending(), 1);
        // 200 ms shows that the loop itself goes on polling. The 2 s of the controller would mean
        // that it had been ended and was to be started again.
        QCOMPARE(delays_.requested().last(), 200ms);
        // The route has its new answer by now, so this one fetch is enough to go live.
        QVERIFY(delays_.fireNext());
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        QCOMPARE(controller_->frame().size(), QSize(320, 240));
    }

    void snapshotOfAPage()
    {
        // The request succeeds, but with a page in place of a picture; that has to show as a
        // message, not as a live stream without a frame.
        controller_->start(
            camera(SourceKind::snapshot, text(testCamera_.snapshot(QStringLiteral("html")))));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(),
                                  Status::failed(QStringLiteral("The response is not an image.")),
                                  15000);
    }

    // Bodies that are no single picture end the fetch as they arrive, long before any time-out,
    // and the loop never holds more than the ceiling of them.
    void snapshotThatIsNoPicture_data()
    {
        QTest::addColumn<QString>(
            "path"); // on the scripted server; empty: the test camera's stream
        QTest::addColumn<QString>("message");
        QTest::addColumn<SnapshotLoop::Afterwards>("afterwards");

        // Written out, while the bodies below are sized from snapshotBodyCeiling: whoever changes
        // the ceiling has to change this text too.
        const QString tooLarge =
            QStringLiteral("The camera sent more than 16 MiB for one picture.");
        // A stream's address stays one however often it is fetched, so the loop says stop. Too
        // large a body may be a passing fault, hence retryLater in the other rows.
        QTest::newRow("an MJPEG stream's address")
            << QString()
            << QStringLiteral("This address sends a video stream, not a single picture. Choose "
                              "\"MJPEG stream (HTTP)\" as the type.")
            << SnapshotLoop::Afterwards::stop;
        QTest::newRow("an endless body that calls itself a picture")
            << QStringLiteral("/endless.jpg") << tooLarge << SnapshotLoop::Afterwards::retryLater;
        QTest::newRow("a picture one byte past the ceiling")
            << QStringLiteral("/huge.jpg") << tooLarge << SnapshotLoop::Afterwards::retryLater;
    }

    void snapshotThatIsNoPicture()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(SnapshotLoop::Afterwards, afterwards);
        HttpTestServer server;
        HttpTestServer::Response endless = HttpTestServer::mjpeg({QByteArray(mebibyte, 'x')}, 1ms);
        // Replaces all the headers, including the one that announces a multipart stream. The loop
        // then takes the body for one picture and has to notice by its size that something is
        // wrong.
        endless.headers = {{"Content-Type", "image/jpeg"}};
        server.route("/endless.jpg", endless);
        // One byte more than allowed is the smallest body that must be refused; it catches a limit
        // that is off by one.
        server.route("/huge.jpg", HttpTestServer::body(
                                      200, QByteArray(snapshotBodyCeiling + 1, 'x'), "image/jpeg"));
        const QUrl address = path.isEmpty() ? testCamera_.stream() : server.url(path);

        // Declared before the loop, so that it outlives the callback writing to it. Empty means
        // that nothing has been reported yet.
        std::optional<std::pair<QString, SnapshotLoop::Afterwards>> failure;
        SnapshotLoop loop(
            QNetworkRequest(address), 1s, std::nullopt, delays_.factory(),
            [](const QImage&) { QFAIL("a picture"); },
            [&](const QString& text, SnapshotLoop::Afterwards then) {
                failure.emplace(text, then);
            });
        QTRY_VERIFY_WITH_TIMEOUT(failure.has_value(), 15000);
        QCOMPARE(failure->first, message);
        QCOMPARE(failure->second, afterwards);
        // Measures what was kept in memory, not what was sent: the body is larger than the
        // ceiling, yet no more than the ceiling may be held at any time.
        QVERIFY(loop.largestBodyHeld() <= snapshotBodyCeiling);
        // After either failure the loop leaves the next step to its owner, unlike after a 404,
        // where it keeps polling.
        QCOMPARE(delays_.pending(), 0); // no next fetch
    }

    // The controller shows either failure for good, or retries after its back-off.
    void snapshotThatIsNoPictureInTheController_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("status");
        QTest::newRow("stream")
            << true
            << QStringLiteral("This address sends a video stream, not a single picture. Choose "
                              "\"MJPEG stream (HTTP)\" as the type.");
        QTest::newRow("too large") << false
                                   << QStringLiteral("The camera sent more than 16 MiB for one "
                                                     "picture. Retrying in 2 s\u2026");
    }

    void snapshotThatIsNoPictureInTheController()
    {
        QFETCH(bool, stream);
        QFETCH(QString, status);
        HttpTestServer server;
        server.route("/huge.jpg", HttpTestServer::body(
                                      200, QByteArray(snapshotBodyCeiling + 1, 'x'), "image/jpeg"));
        controller_->start(camera(SourceKind::snapshot,
                                  text(stream ? testCamera_.stream() : server.url("/huge.jpg"))));
        // The whole text is compared: only the failure that is retried may carry the note about
        // the retry.
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::failed(status), 15000);
        // The source's interval is 2 s as well, so this list alone does not tell polling from
        // back-off; the status checked above does.
        QCOMPARE(delays_.requested(), stream ? QList<std::chrono::milliseconds>{}
                                             : QList<std::chrono::milliseconds>{2s});
    }

    // Redirects lead only to http and https, for both kinds that follow them.
    void redirectToAnotherScheme_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("location");
        // The row names are put together in temporaries, which is fine because newRow() copies
        // them.
        for (const SourceKind kind : {SourceKind::mjpeg, SourceKind::snapshot}) {
            const QByteArray name = kind == SourceKind::mjpeg ? "mjpeg, " : "snapshot, ";
            // QNetworkAccessManager can open file, data and qrc addresses itself. A redirect that
            // was simply followed could therefore read local files or the program's own resources.
            QTest::newRow(name + "file") << int(kind) << QByteArray("file:///etc/passwd");
            QTest::newRow(name + "data") << int(kind) << QByteArray("data:image/jpeg;base64,/9j/");
            QTest::newRow(name + "qrc") << int(kind) << QByteArray("qrc:/icons/varno.svg");
        }
    }

    void redirectToAnotherScheme()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, location);
        HttpTestServer server;
        server.route("/cam", HttpTestServer::body(302, "", "text/plain", {{"Location", location}}));
        controller_->start(camera(SourceKind(kind), text(server.url(QStringLiteral("/cam")))));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 15000);
        const QString message = controller_->status().message;
        // Compares the start only, which leaves room for more text after it, such as a note about
        // a retry.
        QVERIFY2(message.startsWith(QStringLiteral(
                     "The camera redirected to an address that is not http or https.")),
                 qPrintable(message));
        // The one request is that for /cam; the refused redirect led to no second one here.
        QCOMPARE(server.requests().size(), 1);
    }

    void stopEndsASnapshotFetchSilently()
    {
        HttpTestServer server;
        server.route("/snap.jpg", HttpTestServer::silence());
        // Set up before the start, so that the request cannot slip by unnoticed.
        QSignalSpy requests(&server, &HttpTestServer::requestReceived);
        controller_->start(
            camera(SourceKind::snapshot, text(server.url(QStringLiteral("/snap.jpg")))));
        // Once the request has reached the server, which stays silent, the fetch is certain to be
        // under way when stop() is called.
        QVERIFY(requests.wait(15000));

        controller_->stop();
        // stop() has to end the connection itself, as the server would leave it open.
        QTRY_COMPARE(server.openConnections(), 0);
        // A stray report would be an event queued by now.
        QCoreApplication::sendPostedEvents();
        // Lets anything still queued run before the checks, so that a late failure would show in
        // place of idle.
        QCoreApplication::processEvents();
        QCOMPARE(controller_->status(), Status::idle());
        QCOMPARE(delays_.pending(), 0);
    }

    // A camera's credentials stay with its own origin: a redirect to another port (another
    // origin) gets neither the token nor the address's password; within the origin both go on.
    void redirectsKeepCredentialsWithinTheOrigin_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<bool>("withToken");
        for (const SourceKind kind : {SourceKind::mjpeg, SourceKind::snapshot}) {
            const QByteArray name = kind == SourceKind::mjpeg ? "mjpeg" : "snapshot";
            // Three rows for each kind, six in all.
            QTest::newRow(name + ", other origin, password") << int(kind) << false << false;
            QTest::newRow(name + ", other origin, token") << int(kind) << false << true;
            QTest::newRow(name + ", same origin, password") << int(kind) << true << false;
        }
    }

    void redirectsKeepCredentialsWithinTheOrigin()
    {
        QFETCH(int, kind);
        QFETCH(bool, sameOrigin);
        QFETCH(bool, withToken);
        const QByteArray jpeg = encodeJpeg(QImage(QSize(320, 240), QImage::Format_RGB32));
        const HttpTestServer::Response picture =
            SourceKind(kind) == SourceKind::mjpeg ? HttpTestServer::mjpeg({jpeg}, 100ms)
                                                  : HttpTestServer::body(200, jpeg, "image/jpeg");
        HttpTestServer camera1;
        HttpTestServer camera2;
        // Both servers have the same host and differ in their port, which is enough to make two
        // origins. The name target lets the rest of the test read the same for both cases.
        HttpTestServer& target = sameOrigin ? camera1 : camera2;
        target.route("/moved", picture);
        camera1.route("/cam",
                      HttpTestServer::body(
                          302, "", "text/plain",
                          {{"Location", text(target.url(QStringLiteral("/moved"))).toUtf8()}}));

        const QByteArray basic = "Basic " + QByteArray("admin:topsecret").toBase64();
        QUrl address = camera1.url(QStringLiteral("/cam"));
        if (!withToken) {
            // Puts the password into the address itself; in the token rows the address stays plain
            // and the token comes from Keychain.
            address.setUserInfo(QStringLiteral("admin:topsecret"));
            // Over plain http the password goes only once the camera asks for it.
            camera1.setGuard([&](const HttpTestServer::Request& request)
                                 -> std::optional<HttpTestServer::Response> {
                // Returning nothing lets the route answer. The guard covers the whole of camera1,
                // so within one origin /moved demands the password too, and the stream goes live
                // only if it is sent on.
                if (request.header("authorization") == basic)
                    return std::nullopt;
                return HttpTestServer::body(401, "", "text/plain",
                                            {{"WWW-Authenticate", "Basic realm=\"cam\""}});
            });
        }
        const CameraSource source = camera(SourceKind(kind), text(address));
        // The key is the source's id, so this has to follow the creation of the source and come
        // before the start.
        if (withToken)
            QVERIFY(Keychain::set(QStringLiteral("secret"), canonicalUuid(source.id)));
        controller_->start(source);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        Keychain::set(std::nullopt, canonicalUuid(source.id));

        const QByteArray sent = withToken ? QByteArray("Bearer secret") : basic;
        // A token goes with the very first request. A password does not: that request goes without
        // it and gets the 401 that asks for it.
        QCOMPARE(camera1.requests().first().header("authorization"),
                 withToken ? sent : QByteArray());
        // The password is therefore found in the second request, at 1, and the token in the first,
        // at 0.
        QCOMPARE(camera1.requests().at(withToken ? 0 : 1).header("authorization"), sent);
        // The last one, because with a single origin the requests for /cam stand in the same list
        // before it.
        const HttpTestServer::Request moved = target.requests().last();
        QCOMPARE(moved.target, QByteArray("/moved"));
        // An empty header for the other origin means that neither secret has left the first one.
        QCOMPARE(moved.header("authorization"), sameOrigin ? sent : QByteArray());
    }

    // A grid address is a camera of its own for secrets: the token goes only to the main
    // address's origin.
    void gridAddressGetsTheTokenOnlyOnTheMainOrigin_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("same origin") << true;
        QTest::newRow("another origin") << false;
    }

    void gridAddressGetsTheTokenOnlyOnTheMainOrigin()
    {
        QFETCH(bool, sameOrigin);
        const QByteArray jpeg = encodeJpeg(QImage(QSize(320, 240), QImage::Format_RGB32));
        HttpTestServer main;
        HttpTestServer other;
        // The same server for both addresses, or another port and so another origin.
        HttpTestServer& grid = sameOrigin ? main : other;
        grid.route("/sub", HttpTestServer::mjpeg({jpeg}, 100ms));
        // /main has no route: the grid stream alone is to be fetched, and the main address only
        // decides which origin may get the token.
        CameraSource source = camera(SourceKind::mjpeg, text(main.url(QStringLiteral("/main"))));
        source.gridURL = text(grid.url(QStringLiteral("/sub")));
        QVERIFY(Keychain::set(QStringLiteral("secret"), canonicalUuid(source.id)));
        // Set before the start, which is when the address is chosen.
        controller_->setGridStream(true);
        controller_->start(source);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        Keychain::set(std::nullopt, canonicalUuid(source.id));

        // With one server for both addresses, a count of one also shows that /main was not
        // fetched.
        QCOMPARE(grid.requests().size(), 1);
        QCOMPARE(grid.requests().first().header("authorization"),
                 sameOrigin ? QByteArray("Bearer secret") : QByteArray());
    }

    void destroyingAControllerWhilePicturesArrive()
    {
        // Destruction meets the arriving pictures at a different moment each time, so it is tried
        // three times. The controller is a local one; controller_ is never started here.
        for (int round = 0; round < 3; ++round) {
            auto controller =
                std::make_unique<StreamController>(nullptr, settings_, delays_.factory());
            controller->start(camera(SourceKind::mjpeg, text(testCamera_.stream())));
            QTRY_COMPARE_WITH_TIMEOUT(controller->status(), Status::live(), 15000);
            controller.reset(); // no stop(): the pipeline goes with it
            // A picture still queued for the controller would be delivered now, after its end, and
            // show up as a crash.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    void destroyingASnapshotLoopWhileItDecodes()
    {
        // Large enough that decoding takes a while on the thread pool.
        const QByteArray jpeg = encodeJpeg(QImage(QSize(4000, 3000), QImage::Format_RGB32));
        HttpTestServer server;
        server.route("/snap.jpg", HttpTestServer::body(200, jpeg, "image/jpeg"));
        QNetworkRequest request(server.url(QStringLiteral("/snap.jpg")));
        for (int round = 0; round < 3; ++round) {
            // Lives longer than the loop of its round, so that a late callback would be counted.
            int pictures = 0;
            auto loop = std::make_unique<SnapshotLoop>(
                request, 1s, std::nullopt, delays_.factory(), [&](const QImage&) { ++pictures; },
                [](const QString&, SnapshotLoop::Afterwards) {});
            QSignalSpy closed(&server, &HttpTestServer::connectionClosed);
            QVERIFY(closed.wait(15000)); // the whole picture was sent: a decode starts soon
            // Lets the loop take in the finished answer and hand it to the thread pool, so that it
            // is destroyed with the decoding under way.
            QCoreApplication::processEvents();
            loop.reset();
            // The decoding goes on without its loop. Waiting for its end makes sure that whatever
            // it posts is queued before the events are run below.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // The result of the decoding has to be dropped, as the loop that asked for it is gone.
            QCOMPARE(pictures, 0);
        }
    }
};

VARNO_TEST_GUILESS_MAIN(TestStreamPipelines)
#include "test_stream_pipelines.moc"
