#pragma once

#include "homeassistant/result.h"

#include <QByteArray>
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

// The WebSocket exchange that asks for a camera's live HLS stream: greeting, authentication,
// one "camera/stream" command. Reports once from the event loop. On every way out, a report or
// destruction, the socket is closed with code 1001 and no reason; a socket still closing is left
// to finish its close handshake on its own (owned by the shared session) so the close frame
// reaches the server. GUI thread only.
class StreamRequest : public QObject
{
public:
    // The address of the WebSocket interface for `base`, or an empty address when none can be
    // formed. A server reached through a reverse proxy at a path keeps that path.
    static QUrl socketURL(const QUrl& base);
    // The absolute address of the playlist the server named: "/api/hls/…" and other addresses
    // without a host are taken below the base's path, for the same reason; addresses with a host
    // stand as they are.
    static QUrl playlistURL(const QUrl& base, const QUrl& named);

    StreamRequest(const QUrl& socketURL, QUrl base, QString token, QString entity,
                  std::function<void(Result<QUrl>)> done, std::chrono::milliseconds idleTimeout,
                  std::shared_ptr<CertificateTrust> trust = {});
    ~StreamRequest() override;

private:
    enum class Step { greeting, authentication, answer, finished };

    void received(const QByteArray& bytes);
    Result<QUrl> answer(const QJsonObject& message) const;
    void send(const QJsonObject& message);
    void lost();
    void finish(Result<QUrl> result);
    void releaseSocket();

    QUrl base_;
    QString token_;
    QString entity_;
    std::function<void(Result<QUrl>)> done_;
    std::shared_ptr<CertificateTrust> trust_;
    QWebSocket* socket_;
    QTimer idle_;
    Step step_ = Step::greeting;
    bool socketBroken_ = false;
};

} // namespace HomeAssistant::detail
