#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class CertificateTrust;
class QWebSocket;

namespace HomeAssistant::detail {

// One connection to a Home Assistant server's WebSocket interface, signed in with a token: the
// server's greeting, "auth" with the access token, "auth_ok". Everything after that belongs to the
// owner, which sends its commands and gets every later message. Messages that are no JSON object
// arrive as an empty object; text that is no JSON at all ends the connection. The socket refuses
// messages over answerCeiling, trusts the server's certificate as `trust` says, and is closed with
// code 1001 and no reason on every way out (a socket still closing is left to finish its close
// handshake on its own, owned by the shared session, so the close frame reaches the server).
//
// GUI thread only. Each handler runs from the event loop, never inside a call of the owner; after
// `ended` (at most once) or close() nothing is reported. The owner may destroy this object inside a
// handler.
class AuthenticatedSocket : public QObject
{
public:
    struct End
    {
        // The server did not accept the token: its answer to "auth" was no "auth_ok".
        bool tokenRefused = false;
        // Otherwise the platform's words for what went wrong (network, TLS, WebSocket, JSON), or
        // Qt's for a time-out.
        QString description;
    };
    struct Handlers
    {
        std::function<void()> authenticated;
        std::function<void(const QJsonObject& message)> received;
        std::function<void(const End& end)> ended;
    };

    // `idleTimeout`: how long the server may stay silent (no message at all) before the connection
    // counts as lost; zero for no limit.
    AuthenticatedSocket(const QUrl& socketURL, QString token,
                        std::shared_ptr<CertificateTrust> trust,
                        std::chrono::milliseconds idleTimeout, Handlers handlers,
                        QObject* parent = nullptr);
    ~AuthenticatedSocket() override;

    // Only once authenticated.
    void send(const QJsonObject& message);
    bool isAuthenticated() const { return step_ == Step::authenticated; }

    // Starts the idle limit afresh with this time; zero switches it off.
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Closes the connection without a report.
    void close();

private:
    enum class Step { greeting, authentication, authenticated, finished };

    void received(const QByteArray& bytes);
    void sendNow(const QJsonObject& message);
    void lost();
    void end(End end);
    void releaseSocket();

    QString token_;
    std::shared_ptr<CertificateTrust> trust_;
    Handlers handlers_;
    QWebSocket* socket_;
    QTimer idle_;
    Step step_ = Step::greeting;
    bool socketBroken_ = false;
    bool closedByOwner_ = false;
};

} // namespace HomeAssistant::detail
