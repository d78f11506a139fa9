#pragma once

#include "homeassistant/authenticated_socket.h"
#include "homeassistant/result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class CertificateTrust;

namespace HomeAssistant::detail {

// The WebSocket exchange that asks for a camera's live HLS stream: greeting, authentication
// (AuthenticatedSocket), one "camera/stream" command. Reports once from the event loop. On every
// way out, a report or destruction, the socket is closed with code 1001 and no reason. GUI thread
// only.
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
    // What the answer to "camera/stream" gives: the playlist's absolute address (playlistURL), or
    // the server's error message, or Failure::noLiveStream (also for an address without a host).
    static Result<QUrl> answer(const QUrl& base, const QJsonObject& message);

    StreamRequest(const QUrl& socketURL, QUrl base, QString token, QString entity,
                  std::function<void(Result<QUrl>)> done, std::chrono::milliseconds idleTimeout,
                  std::shared_ptr<CertificateTrust> trust = {});
    ~StreamRequest() override;

private:
    void finish(Result<QUrl> result);

    QUrl base_;
    QString entity_;
    std::function<void(Result<QUrl>)> done_;
    AuthenticatedSocket socket_;
    bool finished_ = false;
};

} // namespace HomeAssistant::detail
