#include "support/hls_test_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

HlsTestServer::HlsTestServer(QObject* parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &HlsTestServer::accept);
}

HlsTestServer::~HlsTestServer()
{
    for (QTcpSocket* socket : std::as_const(sockets_)) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    if (encoder_.state() != QProcess::NotRunning) {
        encoder_.terminate();
        if (!encoder_.waitForFinished(5000))
            encoder_.kill();
        encoder_.waitForFinished(1000);
    }
}

bool HlsTestServer::start(QSize size, int fps)
{
    if (!dir_.isValid() || !server_.listen(QHostAddress::LocalHost))
        return false;
    const QString source =
        QStringLiteral("testsrc=size=%1x%2:rate=%3").arg(size.width()).arg(size.height()).arg(fps);
    encoder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    encoder_.setStandardOutputFile(QProcess::nullDevice());
    encoder_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    encoder_.start(QStringLiteral("/usr/bin/ffmpeg"),
                   {QStringLiteral("-hide_banner"),
                    QStringLiteral("-loglevel"),
                    QStringLiteral("error"),
                    QStringLiteral("-nostdin"),
                    QStringLiteral("-re"),
                    QStringLiteral("-f"),
                    QStringLiteral("lavfi"),
                    QStringLiteral("-i"),
                    source,
                    QStringLiteral("-c:v"),
                    QStringLiteral("libx264"),
                    QStringLiteral("-preset"),
                    QStringLiteral("ultrafast"),
                    QStringLiteral("-tune"),
                    QStringLiteral("zerolatency"),
                    QStringLiteral("-g"),
                    QString::number(fps),
                    QStringLiteral("-pix_fmt"),
                    QStringLiteral("yuv420p"),
                    QStringLiteral("-f"),
                    QStringLiteral("hls"),
                    QStringLiteral("-hls_time"),
                    QStringLiteral("1"),
                    QStringLiteral("-hls_list_size"),
                    QStringLiteral("4"),
                    QStringLiteral("-hls_flags"),
                    QStringLiteral("delete_segments+omit_endlist+temp_file"),
                    dir_.filePath(QStringLiteral("index.m3u8"))});
    if (!encoder_.waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(30000);
    while (!QFile::exists(dir_.filePath(QStringLiteral("index.m3u8")))) {
        if (deadline.hasExpired() || encoder_.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(100);
    }
    return true;
}

namespace {

QList<QByteArray> segmentsOf(const QByteArray& playlist)
{
    QList<QByteArray> segments;
    for (const QByteArray& line : playlist.split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith('#'))
            segments.append(name);
    }
    return segments;
}

} // namespace

int HlsTestServer::publishedSegments() const
{
    QFile file(dir_.filePath(QStringLiteral("index.m3u8")));
    return file.open(QIODevice::ReadOnly) ? int(segmentsOf(file.readAll()).size()) : 0;
}

QUrl HlsTestServer::playlist() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/live/index.m3u8").arg(server_.serverPort()));
}

void HlsTestServer::requireCredentials(const QString& user, const QString& password)
{
    expectedAuthorization_ = "Basic " + (user + u':' + password).toUtf8().toBase64();
}

void HlsTestServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(nullptr);
        sockets_.append(socket);
        socket->setProperty("head", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            sockets_.removeOne(socket);
            socket->deleteLater();
        });
    }
}

void HlsTestServer::read(QTcpSocket* socket)
{
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    const QList<QByteArray> lines = head.left(end).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.target = requestLine.value(1);
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "authorization")
            request.authorization = value;
        else if (name == "user-agent")
            request.userAgent = value;
    }

    const QByteArray name = request.target.split('?').first().mid(qsizetype(sizeof "/live/") - 1);
    QFile file(dir_.filePath(QString::fromUtf8(name)));
    if (!serving_ || !request.target.startsWith("/live/") || name.contains('/') ||
        !file.open(QIODevice::ReadOnly))
        request.status = 404;
    else if (expectedAuthorization_ && request.authorization != *expectedAuthorization_)
        request.status = 401;
    else
        request.status = 200;
    const bool playlist = name.endsWith(".m3u8");
    const QByteArray body = request.status == 200 ? file.readAll() : QByteArray();
    if (playlist)
        request.newestSegment = segmentsOf(body).value(segmentsOf(body).size() - 1);
    requests_.append(request);

    if (request.status != 200) {
        answer(socket, request.status, "text/plain", "no\n");
        return;
    }
    answer(socket, 200, playlist ? "application/vnd.apple.mpegurl" : "video/mp2t", body,
           !playlist && stallSegments_);
}

void HlsTestServer::answer(QTcpSocket* socket, int status, const QByteArray& type,
                           const QByteArray& body, bool stall)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) +
                          (status == 200   ? " OK"
                           : status == 401 ? " Unauthorized"
                                           : " Not Found") +
                          "\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n";
    if (status == 401)
        response += "WWW-Authenticate: Basic realm=\"camera\"\r\n";
    response += "\r\n";
    socket->write(response + (stall ? body.left(body.size() / 2) : body));
    if (!stall)
        socket->disconnectFromHost();
}
