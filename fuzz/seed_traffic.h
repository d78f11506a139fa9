#pragma once

// The exchanges the seed capture makes with its peers over loopback, each returning what the
// peer really sent. Everything runs on the capture's one thread, whose event loop the waits turn.

#include "onvif/soap_envelope.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace seed {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Turns the event loop until `done` holds or `limit` has passed; whether it holds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A GET request head for 127.0.0.1.
QByteArray get(const QByteArray& target, const Headers& headers = {});
// A POST of the SOAP envelope, with its header blocks, to the ONVIF device service or `target`.
QByteArray soapPost(const BodyWriter& body, const std::optional<UsernameToken>& token,
                    const QByteArray& target = "/onvif/device_service",
                    const HeaderWriter& header = {});

// Sends `request` to 127.0.0.1:`port` and returns every byte of the answer until the server
// closes, `enough` bytes have come, or `limit` has passed.
QByteArray exchange(quint16 port, const QByteArray& request,
                    std::chrono::milliseconds limit = std::chrono::seconds(5),
                    qsizetype enough = -1);
// The body of a raw HTTP answer: what follows its head.
QByteArray bodyOf(const QByteArray& answer);
// The values of every field of the head named `name`, in order.
QList<QByteArray> fieldValues(const QByteArray& answer, const QByteArray& name);
// The Authorization field that answers the Digest challenge of a 401 (user admin, s3cret).
std::pair<QByteArray, QByteArray> digestAnswer(const QByteArray& answer, const QByteArray& uri);

// The messages a Home Assistant server sends on its WebSocket to a client that authenticates
// with `token` and asks for camera.yard's stream, as StreamRequest does.
QList<QByteArray> webSocketExchange(const QUrl& base, const QByteArray& token);

// The messages a Home Assistant server sends on its WebSocket to a client that authenticates
// with `token` and then sends `command`; `answered` runs once the server has answered it, so that
// the caller can make the server send more. Ends once `enough` messages have come.
QList<QByteArray> webSocketSession(const QUrl& base, const QByteArray& token,
                                   const QJsonObject& command,
                                   const std::function<void()>& answered, qsizetype enough);

// The request heads a player sends while it plays a relay address of an HLS stream from a
// loopback server; "%1" in `arguments` stands for the address.
QList<QByteArray> playerRequests(const QString& program, const QStringList& arguments);
// The playlists ffmpeg's HLS writer makes: media, fMP4, byte range, encrypted and master.
QList<std::pair<QString, QByteArray>> ffmpegPlaylists(const QString& ffmpeg);

// The program's standard output, once it has ended.
QByteArray run(const QString& program, const QStringList& arguments);

} // namespace seed
