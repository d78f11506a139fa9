#include "homeassistant/stream_request.h"

#include "homeassistant/home_assistant.h"

#include <QJsonObject>

namespace HomeAssistant::detail {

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
    : base_(std::move(base)), entity_(std::move(entity)), done_(std::move(done)),
      socket_(socketURL, std::move(token), std::move(trust), idleTimeout,
              {
                  [this] {
                      // The answer is not matched by id: it is the only command on this socket.
                      socket_.send({{QStringLiteral("id"), 1},
                                    {QStringLiteral("type"), QStringLiteral("camera/stream")},
                                    {QStringLiteral("entity_id"), entity_},
                                    {QStringLiteral("format"), QStringLiteral("hls")}});
                  },
                  [this](const QJsonObject& message) { finish(answer(base_, message)); },
                  [this](const AuthenticatedSocket::End& end) {
                      finish(end.tokenRefused ? Error::failure(Failure::rejectedToken())
                                              : Error::platform(end.description));
                  },
              })
{
}

StreamRequest::~StreamRequest() = default;

Result<QUrl> StreamRequest::answer(const QUrl& base, const QJsonObject& message)
{
    const QJsonObject result = message.value(QLatin1String("result")).toObject();
    const QJsonValue url = result.value(QLatin1String("url"));
    if (message.value(QLatin1String("success")) == QJsonValue(true) &&
        message.value(QLatin1String("result")).isObject() && url.isString()) {
        const QUrl relative(url.toString(), QUrl::StrictMode);
        const QUrl playlist = relative.isValid() ? playlistURL(base, relative) : QUrl();
        // "///x" names an empty host and "x:y" none: neither is an address to fetch.
        if (!url.toString().isEmpty() && playlist.isValid() && !playlist.host().isEmpty())
            return playlist;
    }
    const QJsonValue error = message.value(QLatin1String("error"));
    const QJsonValue text = error.toObject().value(QLatin1String("message"));
    if (error.isObject() && text.isString())
        return Error::failure(text.toString());
    return Error::failure(Failure::noLiveStream());
}

void StreamRequest::finish(Result<QUrl> result)
{
    if (finished_)
        return;
    finished_ = true;
    socket_.close();
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)]() mutable {
            auto done = std::move(done_);
            done(std::move(result));
        },
        Qt::QueuedConnection);
}

} // namespace HomeAssistant::detail
