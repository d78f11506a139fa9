// varno-testcam as its users meet it: a process on a free port, spoken to over real sockets.

#include "support/test_main.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Generous upper bounds for a loaded machine; the checks finish as soon as the condition holds.
constexpr int startTimeoutMs = 30'000;
constexpr int replyTimeoutMs = 20'000;

// A running camera on a free port.
class Camera
{
public:
    // Starts the camera with `arguments` after "--port 0" and reads its first line. False when
    // it did not start or printed something else.
    bool start(const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(VARNO_TESTCAM_PATH));
        // The real port is known only once the first line has been read, because port 0 leaves the
        // choice to the camera's side.
        process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} +
                             arguments);
        process.start();
        if (!process.waitForStarted(startTimeoutMs))
            return false;
        // waitForReadyRead() returns on any output, perhaps half a line, so the loop goes on until
        // a whole line is buffered. A camera that exits without printing one makes the wait fail,
        // and start() returns false.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(startTimeoutMs))
                return false;
        }
        // Stored before it is checked, so a caller can print the line that did not match. Trimming
        // drops the line end.
        firstLine = QString::fromUtf8(process.readLine()).trimmed();
        static const QRegularExpression pattern(
            QStringLiteral("^varno-testcam http://127\\.0\\.0\\.1:(\\d+)/stream\\.mjpeg "
                           "http://127\\.0\\.0\\.1:(\\d+)/snapshot\\.jpg$"));
        const QRegularExpressionMatch match = pattern.match(firstLine);
        // Both addresses must name the same port, since the tests reach the stream and the
        // snapshot through the single `port`.
        if (!match.hasMatch() || match.captured(1) != match.captured(2))
            return false;
        port = quint16(match.captured(1).toUInt());
        // A camera that merely repeats the 0 it was given counts as not started.
        return port != 0;
    }

    // Sends `signal` and waits for the exit.
    bool stop(int signal = SIGTERM)
    {
        // This check must come before kill(): processId() is 0 for a process that is not running,
        // and kill(0, ...) would signal the test's own process group. True here says only that the
        // process is gone; callers check the exit status themselves.
        if (process.state() == QProcess::NotRunning)
            return true;
        ::kill(pid_t(process.processId()), signal);
        // On a timeout the process is still alive, and the destructor kills it.
        return process.waitForFinished(startTimeoutMs);
    }

    // A failed check returns from the test function early, so the process has to be ended here as
    // well. QProcess warns when it is destroyed with its process running, and init() turns
    // warnings into failures.
    ~Camera()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QProcess process;
    QString firstLine;
    // Stays 0 until start() has read a port from the first line.
    quint16 port = 0;
};

// One HTTP exchange over a plain socket, so the test sees the bytes as a client gets them.
class Exchange
{
public:
    // The constructor only queues work. Connecting, sending and receiving go on while the event
    // loop runs, which the QTRY_ macros see to, so every check of a reply has to wait through one
    // of them first.
    Exchange(quint16 port, const QByteArray& method, const QByteArray& target,
             const QByteArray& authorization = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
        // Set when the connection ends. Tests for replies that end by themselves wait for this
        // before they compare lengths, because the body may still be growing until then.
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        // There is no "Connection: close" here, and HTTP/1.1 keeps connections open by default, so
        // when `closed` turns true after a reply, the camera chose to close.
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!authorization.isEmpty())
            request += "Authorization: " + authorization + "\r\n";
        // The socket buffers this until it is connected. The extra CRLF is the blank line that
        // ends the head; no body follows, not even for POST.
        socket.write(request + "\r\n");
    }

    // True once the blank line after the headers is in; body() means nothing before that.
    bool hasHead() const { return received.contains("\r\n\r\n"); }

    int status() const
    {
        // "HTTP/1.1 200 OK" splits into three pieces and the second gives 200. Before anything has
        // arrived there is only one empty piece, and the result is 0, which no expected status
        // equals.
        const QList<QByteArray> statusLine = received.left(received.indexOf("\r\n")).split(' ');
        return statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    }

    // Gives the first header of that name, in any letter case. A missing header and an empty one
    // both come back empty, and as a number both read as 0.
    QByteArray header(const QByteArray& name) const
    {
        // Lines are cut at '\n' alone; the '\r' left at the end of each goes away when the value
        // is trimmed.
        const QList<QByteArray> lines = received.left(received.indexOf("\r\n\r\n")).split('\n');
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }

    QTcpSocket socket;
    // Everything received so far, head and body together. It is never cut, so each parse starts
    // again from the first byte.
    QByteArray received;
    bool closed = false;
};

struct Part
{
    QByteArray contentType;
    // Stays -1 when the part has no X-Frame-Number header, so two such parts in a row fail the
    // rising-number check in stream().
    qint64 number = -1;
    QByteArray jpeg;
    qsizetype gapBefore = 0; // bytes between the previous part's end and this part's boundary
};

struct Multipart
{
    QList<Part> parts;
    bool ended = false; // the closing boundary arrived
};

// Cuts a multipart body by its boundaries and Content-Length; stops at an incomplete part.
Multipart parseMultipart(const QByteArray& body, const QByteArray& boundary)
{
    // Keeps nothing between calls, so a waiting test can call it again on a longer body until
    // enough parts are complete.
    Multipart result;
    const QByteArray delimiter = "--" + boundary;
    // The end of the previous part's data, and 0 before the first part.
    qsizetype pos = 0;
    while (true) {
        // Searching from `pos` skips whatever lies between two parts. The picture data itself is
        // never searched, since `pos` jumps over it by its stated length.
        const qsizetype at = body.indexOf(delimiter, pos);
        if (at < 0)
            break;
        // With only a CRLF between the data and the next boundary this is 2; 10 bytes of garbage
        // on top would make it 12.
        const qsizetype gap = at - pos;
        // The closing boundary is the delimiter followed by two more dashes. If the body stops
        // right after the delimiter, this does not match and the part counts as incomplete, until
        // a later call sees more bytes.
        if (body.mid(at + delimiter.size(), 2) == "--") {
            result.ended = true;
            break;
        }
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            break;
        Part part;
        part.gapBefore = gap;
        // A part without Content-Length keeps -1 and ends the parse, because its data could not be
        // measured.
        qsizetype length = -1;
        // The first of these lines is the boundary itself, which matches none of the three names.
        for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type")
                part.contentType = value;
            else if (name == "content-length")
                length = value.toLongLong();
            else if (name == "x-frame-number")
                part.number = value.toLongLong();
        }
        // With the blank line at 60 and a length of 1000, the data run from 64 to 1063, so the
        // body must hold at least 1064 bytes. Anything shorter is a part still on its way.
        if (length < 0 || headEnd + 4 + length > body.size())
            break;
        part.jpeg = body.mid(headEnd + 4, length);
        result.parts.append(part);
        pos = headEnd + 4 + length;
    }
    return result;
}

QByteArray boundaryOf(const QByteArray& contentType)
{
    // "multipart/x-mixed-replace; boundary=abc" gives "abc": 9 is the length of "boundary=", and
    // everything after it is taken. The two leading dashes are added by parseMultipart().
    const qsizetype at = contentType.indexOf("boundary=");
    return at < 0 ? QByteArray() : contentType.mid(at + 9).trimmed();
}

} // namespace

// Qt Test runs initTestCase() once, then init() before each test row, and cleanupTestCase() last.
// Rows that share camera_ must therefore leave it running, and those that need other arguments or
// stop the process start their own.
class TestVarnoTestcam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void snapshot_data();
    void snapshot();
    void stream();
    void switches_data();
    void switches();
    void stopsOnSignal_data();
    void stopsOnSignal();

private:
    Camera camera_; // the one most rows share: small pictures at a quick rate
};

void TestVarnoTestcam::initTestCase()
{
    // snapshot() and stream() expect this 320x240. If the start fails, Qt Test skips the test
    // functions, and the message shows what the camera printed.
    QVERIFY2(camera_.start({QStringLiteral("--size"), QStringLiteral("320x240"),
                            QStringLiteral("--fps"), QStringLiteral("30")}),
             qPrintable(camera_.firstLine + camera_.process.readAllStandardError()));
}

void TestVarnoTestcam::init()
{
    // Qt's JPEG reader reports a corrupt picture only as a warning, and still returns an image.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestVarnoTestcam::cleanupTestCase()
{
    // Stopping comes first, because the exit status is settled only after the process has ended.
    // Qt reports a process killed by an unhandled SIGTERM as a crash, so the check below also
    // proves that the signal was handled.
    QVERIFY(camera_.stop());
    // Also catches sanitizer reports, which end the process with another code.
    QVERIFY2(camera_.process.exitStatus() == QProcess::NormalExit &&
                 camera_.process.exitCode() == 0,
             camera_.process.readAllStandardError().constData());
}

void TestVarnoTestcam::snapshot_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QSize>("size");

    // No size in the request, so the one given in initTestCase() applies.
    QTest::newRow("command-line size") << QByteArray("/snapshot.jpg") << QSize(320, 240);
    QTest::newRow("size per request")
        << QByteArray("/snapshot.jpg?size=200x100&quality=30") << QSize(200, 100);
    // Too short to keep rows below the number box: encoded whole every time.
    QTest::newRow("tiny picture") << QByteArray("/snapshot.jpg?size=16x16") << QSize(16, 16);
    // Neither side is a multiple of JPEG's 8-pixel block: 333 is 41 blocks and 5 pixels, 77 is 9
    // blocks and 5 pixels. The edge blocks are only partly picture.
    QTest::newRow("odd size") << QByteArray("/snapshot.jpg?size=333x77") << QSize(333, 77);
}

void TestVarnoTestcam::snapshot()
{
    QFETCH(QByteArray, target);
    QFETCH(QSize, size);

    Exchange exchange(camera_.port, "GET", target);
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, replyTimeoutMs);
    QCOMPARE(exchange.status(), 200);
    QCOMPARE(exchange.header("Content-Type"), QByteArray("image/jpeg"));
    QCOMPARE(exchange.header("Content-Length").toLongLong(), exchange.body().size());
    const QImage picture = QImage::fromData(exchange.body(), "JPEG");
    // Data that cannot be decoded give a null image, whose 0x0 size fails here.
    QCOMPARE(picture.size(), size);
}

void TestVarnoTestcam::stream()
{
    Exchange exchange(camera_.port, "GET", "/stream.mjpeg");
    // This stream has no close-after, so waiting for `closed` would run into the timeout; the head
    // is enough to go on.
    QTRY_VERIFY_WITH_TIMEOUT(exchange.hasHead(), replyTimeoutMs);
    QCOMPARE(exchange.status(), 200);
    const QByteArray contentType = exchange.header("Content-Type");
    QVERIFY2(contentType.startsWith("multipart/x-mixed-replace;"), contentType.constData());
    const QByteArray boundary = boundaryOf(contentType);
    QVERIFY(!boundary.isEmpty());

    constexpr int wanted = 5;
    // The macro evaluates the whole expression again on every try, so the parse sees the bytes
    // that came in between.
    QTRY_VERIFY_WITH_TIMEOUT(parseMultipart(exchange.body(), boundary).parts.size() >= wanted,
                             replyTimeoutMs);
    // May hold more than `wanted` parts, so the checks below go by the list's own size.
    const QList<Part> parts = parseMultipart(exchange.body(), boundary).parts;
    QSet<QByteArray> distinct;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QCOMPARE(parts[i].contentType, QByteArray("image/jpeg"));
        QCOMPARE(QImage::fromData(parts[i].jpeg, "JPEG").size(), QSize(320, 240));
        // Numbers must rise but need not follow one another directly, so a skipped frame is fine
        // and a repeated or older one is not.
        if (i > 0)
            QVERIFY2(parts[i].number > parts[i - 1].number,
                     qPrintable(QStringLiteral("frame %1 after %2")
                                    .arg(parts[i].number)
                                    .arg(parts[i - 1].number)));
        distinct.insert(parts[i].jpeg);
    }
    // The set drops equal pictures: if two of five parts were the same, it would hold four. The
    // picture must therefore change with every frame.
    QCOMPARE(distinct.size(), parts.size());
    // A stream without close-after has to stay open after its first parts.
    QVERIFY(!exchange.closed);
}

void TestVarnoTestcam::switches_data()
{
    QTest::addColumn<QStringList>("arguments"); // for a camera of its own; empty: the shared one
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType"); // its start
    QTest::addColumn<QByteArray>("challenge");   // start of WWW-Authenticate
    QTest::addColumn<int>("frames");             // parts of a stream that ends by itself; -1: none
    QTest::addColumn<bool>("garbage");

    const QStringList shared;
    const QByteArray jpeg = "image/jpeg";
    const QByteArray text = "text/plain";
    const QByteArray html = "text/html";
    const QByteArray multipart = "multipart/x-mixed-replace";
    // The password here is "pa:ss": in Basic credentials the user name ends at the first colon,
    // and later ones belong to the password.
    const QByteArray basicGood = "Basic " + QByteArray("user:pa:ss").toBase64();
    const QByteArray basicBad = "Basic " + QByteArray("user:wrong").toBase64();

    // clang-format off
    QTest::newRow("status on a stream") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?status=503") << QByteArray() << 503 << text << QByteArray() << -1 << false;
    QTest::newRow("status on a snapshot") << shared << QByteArray("GET") << QByteArray("/snapshot.jpg?status=418") << QByteArray() << 418 << text << QByteArray() << -1 << false;
    QTest::newRow("status from the command line") << QStringList{"--status", "500"} << QByteArray("GET") << QByteArray("/snapshot.jpg") << QByteArray() << 500 << text << QByteArray() << -1 << false;
    // The request's own switch must win over the one from the command line.
    QTest::newRow("status switched off per request") << QStringList{"--status", "500"} << QByteArray("GET") << QByteArray("/snapshot.jpg?status=off") << QByteArray() << 200 << jpeg << QByteArray() << -1 << false;
    QTest::newRow("close after three") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?close-after=3") << QByteArray() << 200 << multipart << QByteArray() << 3 << false;
    // An empty stream still has its multipart head and its closing boundary, just no part between
    // them.
    QTest::newRow("close after zero") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?close-after=0") << QByteArray() << 200 << multipart << QByteArray() << 0 << false;
    QTest::newRow("close after, command line") << QStringList{"--close-after", "2"} << QByteArray("GET") << QByteArray("/stream.mjpeg") << QByteArray() << 200 << multipart << QByteArray() << 2 << false;
    QTest::newRow("stream in another format") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?size=64x48&fps=60&close-after=2") << QByteArray() << 200 << multipart << QByteArray() << 2 << false;
    // Four parts give three gaps to check for garbage.
    QTest::newRow("garbage between parts") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?garbage&close-after=4") << QByteArray() << 200 << multipart << QByteArray() << 4 << true;
    // Two parts are the fewest that leave a gap to look at.
    QTest::newRow("garbage switched off") << QStringList{"--garbage"} << QByteArray("GET") << QByteArray("/stream.mjpeg?garbage=off&close-after=2") << QByteArray() << 200 << multipart << QByteArray() << 2 << false;
    QTest::newRow("basic auth missing") << shared << QByteArray("GET") << QByteArray("/snapshot.jpg?auth=basic:user:pa:ss") << QByteArray() << 401 << text << QByteArray("Basic ") << -1 << false;
    QTest::newRow("basic auth wrong") << shared << QByteArray("GET") << QByteArray("/snapshot.jpg?auth=basic:user:pa:ss") << basicBad << 401 << text << QByteArray("Basic ") << -1 << false;
    QTest::newRow("basic auth given") << shared << QByteArray("GET") << QByteArray("/snapshot.jpg?auth=basic:user:pa:ss") << basicGood << 200 << jpeg << QByteArray() << -1 << false;
    QTest::newRow("bearer missing on a stream") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?auth=bearer:t0k") << QByteArray() << 401 << text << QByteArray("Bearer ") << -1 << false;
    // close-after is there because switches() waits for the connection to close.
    QTest::newRow("bearer given on a stream") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?auth=bearer:t0k&close-after=1") << QByteArray("Bearer t0k") << 200 << multipart << QByteArray() << 1 << false;
    QTest::newRow("bearer from the command line") << QStringList{"--auth", "bearer:secret"} << QByteArray("GET") << QByteArray("/snapshot.jpg") << QByteArray("Bearer wrong") << 401 << text << QByteArray("Bearer ") << -1 << false;
    QTest::newRow("auth comes before status") << shared << QByteArray("GET") << QByteArray("/snapshot.jpg?auth=bearer:t0k&status=503") << QByteArray() << 401 << text << QByteArray("Bearer ") << -1 << false;
    QTest::newRow("html instead of a snapshot") << shared << QByteArray("GET") << QByteArray("/snapshot.jpg?html") << QByteArray() << 200 << html << QByteArray() << -1 << false;
    QTest::newRow("html instead of a stream") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?html") << QByteArray() << 200 << html << QByteArray() << -1 << false;
    QTest::newRow("index page") << shared << QByteArray("GET") << QByteArray("/") << QByteArray() << 200 << html << QByteArray() << -1 << false;
    QTest::newRow("unknown path") << shared << QByteArray("GET") << QByteArray("/video.cgi") << QByteArray() << 404 << text << QByteArray() << -1 << false;
    QTest::newRow("bad switch value") << shared << QByteArray("GET") << QByteArray("/stream.mjpeg?close-after=-1") << QByteArray() << 400 << text << QByteArray() << -1 << false;
    QTest::newRow("HEAD of a snapshot") << shared << QByteArray("HEAD") << QByteArray("/snapshot.jpg") << QByteArray() << 200 << jpeg << QByteArray() << -1 << false;
    // Needs no close-after, since a reply to HEAD has no body and ends after its head.
    QTest::newRow("HEAD of a stream") << shared << QByteArray("HEAD") << QByteArray("/stream.mjpeg") << QByteArray() << 200 << multipart << QByteArray() << -1 << false;
    QTest::newRow("POST") << shared << QByteArray("POST") << QByteArray("/snapshot.jpg") << QByteArray() << 405 << text << QByteArray() << -1 << false;
    // clang-format on
}

void TestVarnoTestcam::switches()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, challenge);
    QFETCH(int, frames);
    QFETCH(bool, garbage);

    // Declared before the exchange, so the socket is destroyed first and the camera process after
    // it.
    std::unique_ptr<Camera> own;
    if (!arguments.isEmpty()) {
        own = std::make_unique<Camera>();
        QVERIFY2(own->start(arguments), qPrintable(own->process.readAllStandardError()));
    }
    // Both sides are existing Camera objects, so this refers to one of them and copies nothing.
    const Camera& camera = own ? *own : camera_;

    // Every answer but a stream's ends by itself, and so does every stream in this table.
    Exchange exchange(camera.port, method, target, authorization);
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, replyTimeoutMs);
    QCOMPARE(exchange.status(), status);
    QVERIFY2(exchange.header("Content-Type").startsWith(contentType),
             exchange.header("Content-Type").constData());
    QVERIFY(exchange.header("WWW-Authenticate").startsWith(challenge));
    // Every value starts with an empty string, so the line above proves nothing for rows without a
    // challenge. This one makes sure they carry no WWW-Authenticate at all.
    QCOMPARE(exchange.header("WWW-Authenticate").isEmpty(), challenge.isEmpty());

    // Leaves before the length check: in a reply to HEAD, Content-Length may describe the body
    // that GET would have sent.
    if (method == "HEAD") {
        QVERIFY(exchange.body().isEmpty());
        return;
    }
    if (frames < 0) {
        QCOMPARE(exchange.header("Content-Length").toLongLong(), exchange.body().size());
        if (contentType == "image/jpeg")
            QVERIFY(!QImage::fromData(exchange.body(), "JPEG").isNull());
        return;
    }
    const Multipart stream =
        parseMultipart(exchange.body(), boundaryOf(exchange.header("Content-Type")));
    // The count must match exactly; a stream that sends one part too many fails as well.
    QCOMPARE(stream.parts.size(), frames);
    // Shows that the stream was finished properly and not merely cut off after the last part.
    QVERIFY(stream.ended);
    for (qsizetype i = 0; i < stream.parts.size(); ++i) {
        QVERIFY(!QImage::fromData(stream.parts[i].jpeg, "JPEG").isNull());
        // Between parts there is the CRLF that ends a part, plus the garbage if asked for.
        if (i > 0)
            QCOMPARE(stream.parts[i].gapBefore > 2, garbage);
    }
}

void TestVarnoTestcam::stopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestVarnoTestcam::stopsOnSignal()
{
    QFETCH(int, signal);

    // A camera of its own, because the shared one has to outlive this test.
    Camera camera;
    QVERIFY(camera.start({QStringLiteral("--size"), QStringLiteral("64x48")}));
    // With a client in the middle of a stream.
    Exchange exchange(camera.port, "GET", "/stream.mjpeg");
    // One complete part proves that the stream is running when the signal arrives.
    QTRY_VERIFY_WITH_TIMEOUT(
        parseMultipart(exchange.body(), boundaryOf(exchange.header("Content-Type"))).parts.size() >=
            1,
        replyTimeoutMs);

    QVERIFY(camera.stop(signal));
    // A process that dies from the signal itself is reported as CrashExit, so these two checks ask
    // for an orderly shutdown.
    QCOMPARE(camera.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(camera.process.exitCode(), 0);
    // stop() waits on the process alone, so the socket may learn of the close only when the event
    // loop runs again here.
    QTRY_VERIFY_WITH_TIMEOUT(exchange.closed, replyTimeoutMs);
}

VARNO_TEST_GUILESS_MAIN(TestVarnoTestcam)
#include "test_varno_testcam.moc"
