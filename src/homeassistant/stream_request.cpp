#include "homeassistant/stream_request.h"

#include "frames/messages.h"
#include "frames/transfer_error.h"
#include "homeassistant/home_assistant.h"
#include "homeassistant/session.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QWebSocket>

namespace HomeAssistant::detail {

namespace {
// How long a socket that was closed by us may take to finish the close handshake.
constexpr std::chrono::milliseconds closeGrace{5000};

} // namespace

QUrl StreamRequest::socketURL(const QUrl& base)
{
    if (!base.isValid() || base.host().isEmpty())
        return {};
    QUrl url = appendingPath(base, QStringLiteral("api/websocket"));
    url.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                          : QStringLiteral("ws"));
    return url.isValid() ? url : QUrl();
}

QUrl StreamRequest::playlistURL(const QUrl& base, const QUrl& named)
{
    if (!named.scheme().isEmpty() || !named.authority().isEmpty())
        return base.resolved(named);
    // Home Assistant names its own paths from "/"; behind a proxy they live below the base's.
    QUrl directory = base;
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    directory.setPath(path, QUrl::TolerantMode);
    QUrl below = named;
    QString namedPath = named.path(QUrl::FullyEncoded);
    if (namedPath.startsWith(path)) // already below the base path
        return base.resolved(named);
    while (namedPath.startsWith(u'/'))
        namedPath.remove(0, 1);
    below.setPath(namedPath, QUrl::TolerantMode);
    return directory.resolved(below);
}

StreamRequest::StreamRequest(const QUrl& socketURL, QUrl base, QString token, QString entity,
                             std::function<void(Result<QUrl>)> done,
                             std::chrono::milliseconds idleTimeout,
                             std::shared_ptr<CertificateTrust> trust)
    : base_(std::move(base)), token_(std::move(token)), entity_(std::move(entity)),
      done_(std::move(done)), trust_(std::move(trust)),
      socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    socket_->setMaxAllowedIncomingMessageSize(quint64(answerCeiling));
    connect(socket_, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { received(text.toUtf8()); });
    connect(socket_, &QWebSocket::binaryMessageReceived, this, &StreamRequest::received);
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        // The connection is gone: nothing can be sent on it any more.
        socketBroken_ = true;
        const bool changed = socket_->error() == QAbstractSocket::SslHandshakeFailedError &&
                             trust_ && trust_->changed();
        finish(Error::platform(changed ? Messages::certificateChanged() : socket_->errorString()));
    });
    connect(socket_, &QWebSocket::disconnected, this, &StreamRequest::lost);

    idle_.setSingleShot(true);
    idle_.setInterval(idleTimeout);
    connect(&idle_, &QTimer::timeout, this,
            [this] { finish(Error::platform(::timedOutDescription())); });
    idle_.start();

    watchCertificate(*socket_, trust_);
    socket_->open(socketURL);
}

StreamRequest::~StreamRequest()
{
    idle_.stop();
    releaseSocket();
}

void StreamRequest::received(const QByteArray& bytes)
{
    if (step_ == Step::finished)
        return;
    idle_.start();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        finish(Error::platform(parseError.errorString()));
        return;
    }
    const QJsonObject message = document.isObject() ? document.object() : QJsonObject();

    switch (step_) {
    case Step::greeting:
        step_ = Step::authentication;
        send({{QStringLiteral("type"), QStringLiteral("auth")},
              {QStringLiteral("access_token"), token_}});
        break;
    case Step::authentication:
        if (message.value(QLatin1String("type")) != QJsonValue(QStringLiteral("auth_ok"))) {
            finish(Error::failure(Failure::rejectedToken()));
            return;
        }
        step_ = Step::answer;
        // The answer is not matched by id: it is the only command on this socket.
        send({{QStringLiteral("id"), 1},
              {QStringLiteral("type"), QStringLiteral("camera/stream")},
              {QStringLiteral("entity_id"), entity_},
              {QStringLiteral("format"), QStringLiteral("hls")}});
        break;
    case Step::answer:
        finish(answer(message));
        break;
    case Step::finished:
        break;
    }
}

Result<QUrl> StreamRequest::answer(const QJsonObject& message) const
{
    const QJsonObject result = message.value(QLatin1String("result")).toObject();
    const QJsonValue url = result.value(QLatin1String("url"));
    if (message.value(QLatin1String("success")) == QJsonValue(true) &&
        message.value(QLatin1String("result")).isObject() && url.isString()) {
        const QUrl relative(url.toString(), QUrl::StrictMode);
        if (!url.toString().isEmpty() && relative.isValid())
            return playlistURL(base_, relative);
    }
    const QJsonValue error = message.value(QLatin1String("error"));
    const QJsonValue text = error.toObject().value(QLatin1String("message"));
    if (error.isObject() && text.isString())
        return Error::failure(text.toString());
    return Error::failure(Failure::noLiveStream());
}

void StreamRequest::send(const QJsonObject& message)
{
    socket_->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void StreamRequest::lost()
{
    if (step_ == Step::finished)
        return;
    if (socket_->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        finish(Error::platform(Messages::answerTooLarge(answerCeiling / mebibyte)));
        return;
    }
    // A peer that closes cleanly leaves no socket error; say what happened in Qt's own words.
    const bool described = socket_->error() != QAbstractSocket::UnknownSocketError;
    finish(Error::platform(described
                               ? socket_->errorString()
                               : QCoreApplication::translate(
                                     "QAbstractSocket", "The remote host closed the connection")));
}

void StreamRequest::finish(Result<QUrl> result)
{
    if (step_ == Step::finished)
        return;
    step_ = Step::finished;
    idle_.stop();
    releaseSocket();
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)]() mutable {
            auto done = std::move(done_);
            done(std::move(result));
        },
        Qt::QueuedConnection);
}

void StreamRequest::releaseSocket()
{
    if (!socket_)
        return;
    QWebSocket* socket = std::exchange(socket_, nullptr);
    socket->disconnect(this);
    // Possibly inside one of the socket's own signals: it may only be deleted later.
    socket->setParent(&session());
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    if (!socketBroken_ && socket->state() == QAbstractSocket::ConnectedState) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        QTimer::singleShot(closeGrace, socket, &QObject::deleteLater);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace HomeAssistant::detail
