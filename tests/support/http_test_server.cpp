#include "support/http_test_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray head(int status, const HttpTestServer::Headers& headers)
{
    QByteArray text =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text + "Connection: close\r\n\r\n";
}

QByteArray partHead(qsizetype size)
{
    return QByteArray("--") + HttpTestServer::boundary +
           "\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(size) +
           "\r\n\r\n";
}

// SO_LINGER with a zero time-out makes close() send RST instead of FIN.
void resetConnection(QTcpSocket* socket)
{
    socket->flush();
    const linger option{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    socket->abort();
}

} // namespace

// One accepted connection: reads one request, then plays the answer.
class HttpTestServer::Exchange : public QObject
{
public:
    Exchange(QTcpSocket* socket, QObject* parent) : QObject(parent), socket(socket)
    {
        socket->setParent(this);
    }

    // A complete request, once its head and body have arrived.
    std::optional<Request> takeRequest()
    {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return std::nullopt;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.header("content-length").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return std::nullopt;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.clear();
        return request;
    }

    QTcpSocket* socket;
    QByteArray buffer;
    bool answered = false;
    QTimer timer;
    Response response;
    int sent = 0;
    QByteArray heldKey;
};

HttpTestServer::Response HttpTestServer::body(int status, QByteArray body, QByteArray contentType,
                                              Headers extraHeaders)
{
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", contentType}};
    response.headers += extraHeaders;
    response.headers.append({"Content-Length", QByteArray::number(body.size())});
    response.body = std::move(body);
    return response;
}

HttpTestServer::Response HttpTestServer::mjpeg(QList<QByteArray> pictures,
                                               std::chrono::milliseconds interval,
                                               std::optional<int> count, End end)
{
    Response response;
    response.kind = Response::Kind::mjpeg;
    response.headers = {
        {"Content-Type", QByteArray("multipart/x-mixed-replace; boundary=") + boundary},
        {"Cache-Control", "no-cache"},
    };
    response.pictures = std::move(pictures);
    response.interval = interval;
    response.count = count;
    response.end = end;
    return response;
}

HttpTestServer::Response HttpTestServer::silence()
{
    Response response;
    response.kind = Response::Kind::silence;
    return response;
}

HttpTestServer::Response HttpTestServer::headersThenSilence()
{
    return mjpeg({}, std::chrono::milliseconds(0), 0, End::stay);
}

HttpTestServer::Response HttpTestServer::reset()
{
    Response response;
    response.kind = Response::Kind::reset;
    return response;
}

HttpTestServer::Response HttpTestServer::raw(QByteArray bytes, End end)
{
    Response response;
    response.kind = Response::Kind::raw;
    response.body = std::move(bytes);
    response.end = end;
    return response;
}

HttpTestServer::Response HttpTestServer::held(QByteArray key)
{
    Response response;
    response.kind = Response::Kind::held;
    response.heldKey = std::move(key);
    return response;
}

HttpTestServer::HttpTestServer(QObject* parent)
    : HttpTestServer(QHostAddress(QHostAddress::LocalHost), parent)
{
}

HttpTestServer::HttpTestServer(const QHostAddress& address, QObject* parent)
    : QObject(parent), fallback_(body(404, "Not found\n"))
{
    connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::accept);
    if (!server_.listen(address, 0))
        qFatal("HttpTestServer cannot listen: %s", qPrintable(server_.errorString()));
}

HttpTestServer::~HttpTestServer()
{
    server_.close();
    for (Exchange* exchange : std::as_const(exchanges_)) {
        exchange->socket->disconnect(this);
        exchange->socket->abort();
    }
}

void HttpTestServer::route(const QByteArray& path, Response response)
{
    routes_.insert(path, std::move(response));
}

void HttpTestServer::setFallback(Response response)
{
    fallback_ = std::move(response);
}

quint16 HttpTestServer::port() const
{
    return server_.serverPort();
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("http://%1:%2%3")
                    .arg(server_.serverAddress().toString())
                    .arg(port())
                    .arg(pathAndQuery));
}

void HttpTestServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* exchange = new Exchange(socket, this);
        exchanges_.append(exchange);
        connect(socket, &QTcpSocket::disconnected, this, [this, exchange] { finish(exchange); });
        connect(socket, &QTcpSocket::readyRead, this, [this, exchange] {
            exchange->buffer += exchange->socket->readAll();
            if (exchange->answered)
                return;
            if (std::optional<Request> request = exchange->takeRequest()) {
                exchange->answered = true;
                requests_.append(*request);
                answer(exchange, *request);
                Q_EMIT requestReceived(*request);
            }
        });
    }
}

const HttpTestServer::Response& HttpTestServer::responseFor(const QByteArray& target) const
{
    if (auto it = routes_.constFind(target); it != routes_.cend())
        return *it;
    if (auto it = routes_.constFind(target.left(target.indexOf('?'))); it != routes_.cend())
        return *it;
    return fallback_;
}

bool HttpTestServer::answerHeld(const QByteArray& key, const Response& response)
{
    for (Exchange* exchange : std::as_const(exchanges_)) {
        if (!exchange->heldKey.isEmpty() && exchange->heldKey == key) {
            exchange->heldKey.clear();
            play(exchange, response);
            return true;
        }
    }
    return false;
}

bool HttpTestServer::holds(const QByteArray& key) const
{
    return std::any_of(exchanges_.cbegin(), exchanges_.cend(), [&key](const Exchange* exchange) {
        return !exchange->heldKey.isEmpty() && exchange->heldKey == key;
    });
}

void HttpTestServer::answer(Exchange* exchange, const Request& request)
{
    const std::optional<Response> guarded = guard_ ? guard_(request) : std::nullopt;
    play(exchange, guarded ? *guarded : responseFor(request.target));
}

void HttpTestServer::play(Exchange* exchange, const Response& response)
{
    QTcpSocket* socket = exchange->socket;
    switch (response.kind) {
    case Response::Kind::silence:
        return;
    case Response::Kind::held:
        exchange->heldKey = response.heldKey;
        return;
    case Response::Kind::reset:
        resetConnection(socket);
        finish(exchange);
        return;
    case Response::Kind::body:
        socket->write(head(response.status, response.headers) + response.body);
        socket->disconnectFromHost();
        return;
    case Response::Kind::raw:
        socket->write(response.body);
        if (response.end == End::reset) {
            resetConnection(socket);
            finish(exchange);
        } else {
            socket->disconnectFromHost();
        }
        return;
    case Response::Kind::mjpeg:
        break;
    }

    exchange->response = response;
    socket->write(head(response.status, response.headers));
    const auto step = [this, exchange] {
        const Response& stream = exchange->response;
        QTcpSocket* socket = exchange->socket;
        const bool more =
            !stream.pictures.isEmpty() && (!stream.count || exchange->sent < *stream.count);
        if (more) {
            // An endless stream waits for a slow client instead of piling up bytes.
            if (socket->bytesToWrite() > 4 * 1024 * 1024)
                return;
            const QByteArray& picture = stream.pictures[exchange->sent % stream.pictures.size()];
            socket->write(partHead(picture.size()) + picture + "\r\n");
            ++exchange->sent;
            return;
        }
        if (!stream.count && !stream.pictures.isEmpty())
            return;
        exchange->timer.stop();
        switch (stream.end) {
        case End::close:
            socket->write(QByteArray("--") + boundary + "--\r\n");
            socket->disconnectFromHost();
            break;
        case End::closeMidPicture:
            if (!stream.pictures.isEmpty()) {
                const QByteArray& picture =
                    stream.pictures[exchange->sent % stream.pictures.size()];
                socket->write(partHead(picture.size()) + picture.left(picture.size() / 2));
            }
            socket->disconnectFromHost();
            break;
        case End::reset:
            resetConnection(socket);
            finish(exchange);
            break;
        case End::stay:
            break;
        }
    };
    connect(&exchange->timer, &QTimer::timeout, exchange, step);
    exchange->timer.start(response.interval);
    step();
}

void HttpTestServer::finish(Exchange* exchange)
{
    if (!exchanges_.removeOne(exchange))
        return;
    exchange->socket->disconnect(this);
    exchange->timer.stop();
    exchange->deleteLater();
    Q_EMIT connectionClosed();
}
