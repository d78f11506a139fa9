#include "homeassistant/authenticated_socket.h"

#include "base/messages.h"
#include "homeassistant/session.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/transfer_error.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QWebSocket>

namespace HomeAssistant::detail {

namespace {
// How long a socket that was closed by us may take to finish the close handshake.
constexpr std::chrono::milliseconds closeGrace{5000};

// Runs a copy of the handler: the owner may destroy the socket, and the handlers with it, inside.
template <typename... Arguments>
void call(const std::function<void(Arguments...)>& handler, const auto&... arguments)
{
    if (const auto copy = handler)
        copy(arguments...);
}

} // namespace

AuthenticatedSocket::AuthenticatedSocket(const QUrl& socketURL, QString token,
                                         std::shared_ptr<CertificateTrust> trust,
                                         std::chrono::milliseconds idleTimeout, Handlers handlers,
                                         QObject* parent)
    : QObject(parent), token_(std::move(token)), trust_(std::move(trust)),
      handlers_(std::move(handlers)),
      socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    socket_->setMaxAllowedIncomingMessageSize(quint64(answerCeiling));
    connect(socket_, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { received(text.toUtf8()); });
    connect(socket_, &QWebSocket::binaryMessageReceived, this, &AuthenticatedSocket::received);
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        // The connection is gone: nothing can be sent on it any more.
        socketBroken_ = true;
        const bool changed = socket_->error() == QAbstractSocket::SslHandshakeFailedError &&
                             trust_ && trust_->changed();
        end({false, changed ? Messages::certificateChanged() : socket_->errorString()});
    });
    connect(socket_, &QWebSocket::disconnected, this, &AuthenticatedSocket::lost);

    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] { end({false, ::timedOutDescription()}); });
    setIdleTimeout(idleTimeout);

    watchCertificate(*socket_, trust_);
    socket_->open(socketURL);
}

AuthenticatedSocket::~AuthenticatedSocket()
{
    close();
}

void AuthenticatedSocket::send(const QJsonObject& message)
{
    if (step_ == Step::authenticated)
        sendNow(message);
}

void AuthenticatedSocket::setIdleTimeout(std::chrono::milliseconds timeout)
{
    idle_.stop();
    idle_.setInterval(timeout);
    if (timeout > std::chrono::milliseconds::zero() && step_ != Step::finished)
        idle_.start();
}

void AuthenticatedSocket::close()
{
    closedByOwner_ = true;
    step_ = Step::finished;
    idle_.stop();
    releaseSocket();
}

void AuthenticatedSocket::received(const QByteArray& bytes)
{
    if (step_ == Step::finished)
        return;
    if (idle_.interval() > 0)
        idle_.start();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        end({false, parseError.errorString()});
        return;
    }
    const QJsonObject message = document.isObject() ? document.object() : QJsonObject();

    switch (step_) {
    case Step::greeting:
        step_ = Step::authentication;
        sendNow({{QStringLiteral("type"), QStringLiteral("auth")},
                 {QStringLiteral("access_token"), token_}});
        break;
    case Step::authentication:
        // "auth_invalid", and anything else in its place: the server let nobody in with this token.
        if (message.value(QLatin1String("type")) != QJsonValue(QStringLiteral("auth_ok"))) {
            end({true, QString()});
            return;
        }
        step_ = Step::authenticated;
        call(handlers_.authenticated);
        break;
    case Step::authenticated:
        call(handlers_.received, message);
        break;
    case Step::finished:
        break;
    }
}

void AuthenticatedSocket::sendNow(const QJsonObject& message)
{
    socket_->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void AuthenticatedSocket::lost()
{
    if (step_ == Step::finished)
        return;
    if (socket_->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        end({false, Messages::answerTooLarge(answerCeiling / mebibyte)});
        return;
    }
    // A peer that closes cleanly leaves no socket error; say what happened in Qt's own words.
    const bool described = socket_->error() != QAbstractSocket::UnknownSocketError;
    if (described) {
        end({false, socket_->errorString()});
        return;
    }
    //: Qt's own text and context: translate it as Qt's catalogue does. Failure text over a Home
    //: Assistant camera's picture and under its Alerts section.
    end({false,
         QCoreApplication::translate("QAbstractSocket", "The remote host closed the connection")});
}

void AuthenticatedSocket::end(End end)
{
    if (step_ == Step::finished)
        return;
    step_ = Step::finished;
    idle_.stop();
    releaseSocket();
    // Reported from the event loop: this may run inside the owner's own send().
    QMetaObject::invokeMethod(
        this,
        [this, end = std::move(end)] {
            if (!closedByOwner_)
                call(handlers_.ended, end);
        },
        Qt::QueuedConnection);
}

void AuthenticatedSocket::releaseSocket()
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
