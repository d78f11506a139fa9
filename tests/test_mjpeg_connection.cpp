#include "net/mjpeg_connection.h"
#include "net/transfer_error.h"
#include "support/test_main.h"

#include "support/http_test_server.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

QByteArray jpeg(QColor color, QSize size = {160, 120})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter(&image).drawRect(10, 10, 20, 20);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer secret-token");
    return request;
}

// What the callbacks saw, written on the connection's thread and read on the test's.
class Recorder
{
public:
    struct Report
    {
        QString message;
        bool retry;
    };

    MJPEGConnection::FrameCallback frames()
    {
        return [this](QImage image) {
            std::lock_guard lock(mutex_);
            onCallerThread_ = onCallerThread_ || QThread::currentThread() == caller_;
            frames_.append(std::move(image));
        };
    }

    MJPEGConnection::ErrorCallback errors()
    {
        return [this](QString message, bool retry) {
            std::lock_guard lock(mutex_);
            onCallerThread_ = onCallerThread_ || QThread::currentThread() == caller_;
            reports_.append({std::move(message), retry});
        };
    }

    qsizetype frameCount() const
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    QImage lastFrame() const
    {
        std::lock_guard lock(mutex_);
        return frames_.isEmpty() ? QImage() : frames_.last();
    }
    qsizetype reportCount() const
    {
        std::lock_guard lock(mutex_);
        return reports_.size();
    }
    Report firstReport() const
    {
        std::lock_guard lock(mutex_);
        return reports_.value(0);
    }
    bool calledOnCallerThread() const
    {
        std::lock_guard lock(mutex_);
        return onCallerThread_;
    }

private:
    mutable std::mutex mutex_;
    QThread* const caller_ = QThread::currentThread();
    QList<QImage> frames_;
    QList<Report> reports_;
    bool onCallerThread_ = false;
};

bool near(QRgb pixel, QColor color)
{
    return qAbs(qRed(pixel) - color.red()) < 24 && qAbs(qGreen(pixel) - color.green()) < 24 &&
           qAbs(qBlue(pixel) - color.blue()) < 24;
}

// The description Qt itself gives a plain request to the same server, for comparison.
QString plainErrorString(const QUrl& url, std::chrono::milliseconds transferTimeout)
{
    QNetworkAccessManager manager;
    manager.setTransferTimeout(int(transferTimeout.count()));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return QStringLiteral("(no answer)");
    return reply->errorString();
}

} // namespace

class TestMjpegConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void picturesThenClose();
    void streamEnds_data();
    void streamEnds();
    void followsRedirect();
    void unsuccessfulStatus_data();
    void unsuccessfulStatus();
    void transportError_data();
    void transportError();
    void idleTimeout_data();
    void idleTimeout();
    void cancelMidStream();
    void destroyWhileServerStalls();
    void destroyRightBeforeExit();
};

void TestMjpegConnection::init()
{
    // Qt warns when a reply is misused (e.g. aborted inside its own error handling).
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void TestMjpegConnection::picturesThenClose()
{
    HttpTestServer server;
    server.route("/stream", HttpTestServer::mjpeg({jpeg(Qt::red), jpeg(Qt::green), jpeg(Qt::blue)},
                                                  5ms, 3, HttpTestServer::End::close));
    Recorder recorder;
    MJPEGConnection connection(requestFor(server.url("/stream")), 80, recorder.frames(),
                               recorder.errors());

    QTRY_COMPARE(recorder.reportCount(), 1);
    QCOMPARE(recorder.firstReport().message, QString("The stream closed."));
    QCOMPARE(recorder.firstReport().retry, true);

    // Chunks may carry several pictures, of which only the newest is shown: the last one always is.
    QVERIFY(recorder.frameCount() >= 1);
    const QImage last = recorder.lastFrame();
    QCOMPARE(last.size(), QSize(80, 60));
    QVERIFY(near(last.pixel(60, 40), Qt::blue));
    QVERIFY(!recorder.calledOnCallerThread());

    QCOMPARE(server.requests().size(), 1);
    const HttpTestServer::Request request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/stream"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer secret-token"));
}

void TestMjpegConnection::streamEnds_data()
{
    QTest::addColumn<HttpTestServer::End>("end");
    QTest::addColumn<QString>("message");

    QTest::newRow("closed mid-picture")
        << HttpTestServer::End::closeMidPicture << "The stream closed.";
    // Qt takes a reset of a body without a length for its end.
    QTest::newRow("reset") << HttpTestServer::End::reset << "The stream closed.";
}

void TestMjpegConnection::streamEnds()
{
    QFETCH(HttpTestServer::End, end);
    QFETCH(QString, message);

    // Two whole blue pictures, then the end; a cut-off picture would be red.
    HttpTestServer server;
    server.route("/stream", HttpTestServer::mjpeg({jpeg(Qt::blue), jpeg(Qt::blue), jpeg(Qt::red)},
                                                  0ms, 2, end));
    Recorder recorder;
    MJPEGConnection connection(requestFor(server.url("/stream")), std::nullopt, recorder.frames(),
                               recorder.errors());

    QTRY_COMPARE(recorder.reportCount(), 1);
    QCOMPARE(recorder.firstReport().message, message);
    QCOMPARE(recorder.firstReport().retry, true);
    QVERIFY(near(recorder.lastFrame().pixel(80, 60), Qt::blue));
}

void TestMjpegConnection::followsRedirect()
{
    HttpTestServer server;
    // The redirect's own body is a picture too, and must not be shown.
    server.route("/old", HttpTestServer::body(302, jpeg(Qt::red), "image/jpeg",
                                              {{"Location", server.url("/stream").toEncoded()}}));
    server.route("/stream", HttpTestServer::mjpeg({jpeg(Qt::green)}, 0ms, 1));
    Recorder recorder;
    MJPEGConnection connection(requestFor(server.url("/old")), std::nullopt, recorder.frames(),
                               recorder.errors());

    QTRY_COMPARE(recorder.reportCount(), 1);
    QCOMPARE(recorder.firstReport().message, QString("The stream closed."));
    QCOMPARE(recorder.frameCount(), 1);
    QVERIFY(near(recorder.lastFrame().pixel(80, 60), Qt::green));
    QCOMPARE(server.requests().size(), 2);
}

void TestMjpegConnection::unsuccessfulStatus_data()
{
    QTest::addColumn<HttpTestServer::Response>("response");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retry");

    // Every body is a valid picture: none may get past the status check.
    const auto answer = [](int status, HttpTestServer::Headers headers = {}) {
        return HttpTestServer::body(status, jpeg(Qt::red), "image/jpeg", headers);
    };
    // An error page that never ends must be dropped, not read to its end.
    const auto endless = [](int status) {
        HttpTestServer::Response response = HttpTestServer::mjpeg({jpeg(Qt::red)}, 5ms);
        response.status = status;
        return response;
    };
    const QString notAuthorized =
        "Not authorized (HTTP 401). A token or username/password is needed.";
    const QString unreachable = "The server is up but cannot reach the camera (HTTP 503). Its "
                                "camera service may have stopped.";

    QTest::newRow("401") << answer(401) << notAuthorized << false;
    // A challenge sends Qt down its authentication path before the reply fails.
    QTest::newRow("401 with challenge")
        << answer(401, {{"WWW-Authenticate", "Basic realm=\"camera\""}}) << notAuthorized << false;
    QTest::newRow("404") << answer(404) << "Address not found (HTTP 404)." << false;
    QTest::newRow("418") << answer(418) << "The server returned an error (HTTP 418)." << false;
    QTest::newRow("500") << answer(500) << "The server returned an error (HTTP 500)." << true;
    QTest::newRow("503") << answer(503) << unreachable << true;
    QTest::newRow("503 endless") << endless(503) << unreachable << true;
    QTest::newRow("304 without location")
        << answer(304) << "The server returned an error (HTTP 304)." << false;
}

void TestMjpegConnection::unsuccessfulStatus()
{
    QFETCH(HttpTestServer::Response, response);
    QFETCH(QString, message);
    QFETCH(bool, retry);

    HttpTestServer server;
    server.route("/stream", response);
    Recorder recorder;
    MJPEGConnection connection(requestFor(server.url("/stream")), std::nullopt, recorder.frames(),
                               recorder.errors());

    QTRY_COMPARE(recorder.reportCount(), 1);
    QCOMPARE(recorder.firstReport().message, message);
    QCOMPARE(recorder.firstReport().retry, retry);
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(recorder.reportCount(), 1);
    QCOMPARE(recorder.frameCount(), 0);
}

void TestMjpegConnection::transportError_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");

    QTest::newRow("refused") << "/" << true;
    QTest::newRow("reset before answering") << "/reset" << false;
}

void TestMjpegConnection::transportError()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);

    HttpTestServer server;
    server.route("/reset", HttpTestServer::reset());
    QUrl url = server.url(path);
    if (refused) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url.setPort(closed.serverPort());
    }
    Recorder recorder;
    MJPEGConnection connection(requestFor(url), std::nullopt, recorder.frames(), recorder.errors());

    QTRY_COMPARE(recorder.reportCount(), 1);
    QCOMPARE(recorder.firstReport().message, plainErrorString(url, 5s));
    QCOMPARE(recorder.firstReport().retry, true);
}

void TestMjpegConnection::idleTimeout_data()
{
    QTest::addColumn<HttpTestServer::Response>("response");

    QTest::newRow("nothing sent") << HttpTestServer::silence();
    QTest::newRow("headers, then nothing") << HttpTestServer::headersThenSilence();
    QTest::newRow("pictures, then nothing")
        << HttpTestServer::mjpeg({jpeg(Qt::red)}, 0ms, 2, HttpTestServer::End::stay);
}

void TestMjpegConnection::idleTimeout()
{
    QFETCH(HttpTestServer::Response, response);

    HttpTestServer server;
    server.route("/stream", response);
    Recorder recorder;
    MJPEGConnection connection(requestFor(server.url("/stream")), std::nullopt, recorder.frames(),
                               recorder.errors(), 300ms);

    QTRY_COMPARE(recorder.reportCount(), 1);
    // Qt describes its own time-out as "Operation canceled", which would read as if the user had
    // stopped the stream.
    QCOMPARE(plainErrorString(server.url("/stream"), 300ms), QString("Operation canceled"));
    QCOMPARE(recorder.firstReport().message, timedOutDescription());
    QCOMPARE(recorder.firstReport().message, QString("Network operation timed out"));
    QCOMPARE(recorder.firstReport().retry, true);
}

void TestMjpegConnection::cancelMidStream()
{
    HttpTestServer server;
    server.route("/stream", HttpTestServer::mjpeg({jpeg(Qt::red), jpeg(Qt::blue)}, 5ms));
    Recorder recorder;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    MJPEGConnection connection(
        requestFor(server.url("/stream")), std::nullopt,
        [frames = recorder.frames(), held](QImage image) { frames(std::move(image)); },
        recorder.errors());
    held.reset();

    QTRY_VERIFY(recorder.frameCount() >= 2);
    connection.cancel();
    const qsizetype framesAtCancel = recorder.frameCount();
    QVERIFY(watch.expired());

    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(recorder.frameCount(), framesAtCancel);
    QCOMPARE(recorder.reportCount(), 0);
}

void TestMjpegConnection::destroyWhileServerStalls()
{
    HttpTestServer server;
    server.route("/stream", HttpTestServer::silence());
    Recorder recorder;
    auto connection = std::make_unique<MJPEGConnection>(
        requestFor(server.url("/stream")), std::nullopt, recorder.frames(), recorder.errors());
    QTRY_COMPARE(server.requests().size(), 1);

    connection.reset();
    // The exchange is torn down on its own thread, long before the 15 s idle time-out.
    QTRY_COMPARE(server.openConnections(), 0);
    QCOMPARE(recorder.reportCount(), 0);
}

// Kept last: the exchange's teardown then overlaps the application's exit, after which Qt delivers
// no more events; the leak checker of the sanitizer build sees anything left behind.
void TestMjpegConnection::destroyRightBeforeExit()
{
    HttpTestServer server;
    server.route("/stream", HttpTestServer::mjpeg({jpeg(Qt::red)}, 5ms));
    Recorder recorder;
    auto connection = std::make_unique<MJPEGConnection>(
        requestFor(server.url("/stream")), std::nullopt, recorder.frames(), recorder.errors());
    QTRY_VERIFY(recorder.frameCount() >= 1);
    connection.reset();
}

VARNO_TEST_GUILESS_MAIN(TestMjpegConnection)
#include "test_mjpeg_connection.moc"
