#pragma once

#include "homeassistant/pending.h"
#include "homeassistant/result.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CertificateTrust;

// The Home Assistant client: the server's base address, the live HLS address over the WebSocket
// interface, entity states and the camera list over REST, and the wait for a playlist.
//
// Threads: every function is called on the GUI thread (the thread of QCoreApplication, which
// owns the one shared QNetworkAccessManager: 10 s transfer time-out, nothing cached). Each
// operation returns a Pending handle and reports once, later, on the same thread; dropping the
// handle cancels it without a report. Errors are whole sentences: this client's own Failure texts,
// or the platform's description passed through unchanged. Every operation takes the server's
// CertificateTrust (none: Qt's default checks), which also tells a refused certificate afterwards.
namespace HomeAssistant {

// A camera the server offers: its entity id (always "camera.…") and the name to show.
struct CameraEntry
{
    QString id;
    QString name;
    bool operator==(const CameraEntry&) const = default;
};

// What an entity's state document says; absent where the document lacks the field.
struct EntityAnswer
{
    std::optional<QString> state;
    std::optional<QString> accessToken;
    bool operator==(const EntityAnswer&) const = default;
};

template <typename T> using Callback = std::function<void(Result<T>)>;

inline constexpr std::chrono::milliseconds transferTimeout{10000};
inline constexpr std::chrono::milliseconds playlistRetryInterval{1000};

// The typed address with blanks (spaces, tabs) and trailing slashes removed, or none when it does
// not parse or lacks a scheme or a host. A path stays part of the base. Pure; any thread.
std::optional<QUrl> baseURL(const QString& text);

// `base` with `encodedPath` appended after exactly one "/" (the base's own path stays in front).
// Pure; any thread.
QUrl appendingPath(const QUrl& base, const QString& encodedPath);
// `text` percent-encoded as one path segment, so "/", "?" and "#" inside it stay part of it.
QString pathSegment(const QString& text);

// The address of the server's WebSocket interface ("api/websocket" below the base, wss for https
// bases); empty when none can be formed. Pure; any thread.
QUrl webSocketURL(const QUrl& base);

// Asks for the camera's live HLS stream over "/api/websocket" (wss for https bases) and reports the
// playlist's absolute address. Every call authenticates afresh; the socket is closed with code
// 1001 on every way out, cancellation included.
Pending hlsURL(const QUrl& base, const QString& token, const QString& entity, Callback<QUrl> done,
               std::shared_ptr<CertificateTrust> trust = {});

// The entity's state document. Any HTTP status is read the same way; only transport and JSON
// errors fail.
Pending entity(const QUrl& base, const QString& token, const QString& entity,
               Callback<EntityAnswer> done, std::shared_ptr<CertificateTrust> trust = {});

// The server's state list ("api/states"): every entity's state document, as the server sent them.
Pending states(const QUrl& base, const QString& token, Callback<QJsonArray> done,
               std::shared_ptr<CertificateTrust> trust = {});

// The camera entities of a state list, sorted by name (locale-aware, stable for equal names). A
// list that is not all objects holds none. Pure; any thread.
QList<CameraEntry> camerasIn(const QJsonArray& states);

// The server's camera entities, as camerasIn gives them.
Pending cameras(const QUrl& base, const QString& token, Callback<QList<CameraEntry>> done,
                std::shared_ptr<CertificateTrust> trust = {});

// Fetches `playlist` until it answers 200 (true), waiting `interval` between tries, or until
// `timeout` has passed (false). Never reports an error. Dropping the handle stops at once.
Pending waitForPlaylist(const QUrl& playlist, std::chrono::duration<double> timeout,
                        std::function<void(bool ready)> done,
                        std::chrono::milliseconds interval = playlistRetryInterval,
                        std::shared_ptr<CertificateTrust> trust = {});

} // namespace HomeAssistant
