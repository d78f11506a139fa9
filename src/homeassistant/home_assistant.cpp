#include "homeassistant/home_assistant.h"

#include "frames/http_message.h"
#include "homeassistant/http_fetch.h"
#include "homeassistant/playlist_wait.h"
#include "homeassistant/rest_answers.h"
#include "homeassistant/session.h"
#include "homeassistant/stream_request.h"
#include "net/camera_policy.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace HomeAssistant {

namespace {

// An operation that already knows its result still reports from the event loop, like the others.
template <typename T> Pending reportLater(Callback<T> done, Result<T> result)
{
    auto operation = std::make_unique<QObject>();
    QMetaObject::invokeMethod(
        operation.get(),
        [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
        Qt::QueuedConnection);
    return Pending(std::move(operation));
}

std::optional<QJsonDocument> parse(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    return document;
}

std::optional<QString> text(const QJsonValue& value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// GET "api/states": every entity's state, which may be many (stateListCeiling).
Pending fetchStateList(const QUrl& base, const QString& token,
                       std::shared_ptr<CertificateTrust> trust,
                       std::function<void(detail::HttpOutcome)> done)
{
    const QUrl url = appendingPath(base, QStringLiteral("api/states"));
    return Pending(std::make_unique<detail::HttpFetch>(
        bearerServerRequest(url, token, std::move(trust)), stateListCeiling, std::move(done)));
}

} // namespace

namespace detail {

Result<EntityAnswer> readEntity(const HttpOutcome& outcome)
{
    if (outcome.transportError)
        return Error::platform(*outcome.transportError);
    QString error;
    const auto document = parse(outcome.body, &error);
    if (!document)
        return Error::platform(error);
    if (!document->isObject())
        return EntityAnswer{};
    const QJsonObject object = document->object();
    return EntityAnswer{
        text(object.value(QLatin1String("state"))),
        text(object.value(QLatin1String("attributes"))
                 .toObject()
                 .value(QLatin1String("access_token"))),
    };
}

Result<QJsonArray> readStateList(const HttpOutcome& outcome)
{
    if (outcome.status && *outcome.status != 200)
        return Error::failure(httpMessage(*outcome.status));
    if (outcome.transportError)
        return Error::platform(*outcome.transportError);
    QString error;
    const auto document = parse(outcome.body, &error);
    if (!document)
        return Error::platform(error);
    return document->array();
}

Result<QList<CameraEntry>> readCameras(const HttpOutcome& outcome)
{
    const Result<QJsonArray> list = readStateList(outcome);
    if (!list.ok())
        return list.error();
    return camerasIn(list.value());
}

} // namespace detail

QList<CameraEntry> camerasIn(const QJsonArray& states)
{
    // Anything but an array of objects counts as no cameras at all.
    if (!std::all_of(states.begin(), states.end(),
                     [](const QJsonValue& v) { return v.isObject(); }))
        return QList<CameraEntry>();

    QList<CameraEntry> cameras;
    for (const QJsonValue& value : states) {
        const QJsonObject state = value.toObject();
        const auto id = text(state.value(QLatin1String("entity_id")));
        if (!id || !id->startsWith(QLatin1String("camera.")))
            continue;
        const auto name = text(state.value(QLatin1String("attributes"))
                                   .toObject()
                                   .value(QLatin1String("friendly_name")));
        cameras.append({*id, name.value_or(*id)});
    }

    QCollator collator; // the user's locale
    std::stable_sort(cameras.begin(), cameras.end(),
                     [&collator](const CameraEntry& a, const CameraEntry& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return cameras;
}

std::optional<QUrl> baseURL(const QString& text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    while (end > begin && text[end - 1] == u'/')
        --end;

    const QUrl url(text.mid(begin, end - begin), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QUrl appendingPath(const QUrl& base, const QString& encodedPath)
{
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    path += encodedPath;
    QUrl url = base;
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QString pathSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QUrl webSocketURL(const QUrl& base)
{
    return detail::StreamRequest::socketURL(base);
}

Pending hlsURL(const QUrl& base, const QString& token, const QString& entity, Callback<QUrl> done,
               std::shared_ptr<CertificateTrust> trust)
{
    const QUrl socketURL = detail::StreamRequest::socketURL(base);
    if (socketURL.isEmpty())
        return reportLater(std::move(done),
                           Result<QUrl>(Error::failure(Failure::invalidAddress())));
    return Pending(std::make_unique<detail::StreamRequest>(
        socketURL, base, token, entity, std::move(done), transferTimeout, std::move(trust)));
}

Pending entity(const QUrl& base, const QString& token, const QString& entity,
               Callback<EntityAnswer> done, std::shared_ptr<CertificateTrust> trust)
{
    const QUrl url = appendingPath(base, QStringLiteral("api/states/") + pathSegment(entity));
    return Pending(std::make_unique<detail::HttpFetch>(
        bearerServerRequest(url, token, std::move(trust)), answerCeiling,
        [done = std::move(done)](detail::HttpOutcome outcome) {
            done(detail::readEntity(outcome));
        }));
}

Pending states(const QUrl& base, const QString& token, Callback<QJsonArray> done,
               std::shared_ptr<CertificateTrust> trust)
{
    return fetchStateList(base, token, std::move(trust),
                          [done = std::move(done)](detail::HttpOutcome outcome) {
                              done(detail::readStateList(outcome));
                          });
}

Pending cameras(const QUrl& base, const QString& token, Callback<QList<CameraEntry>> done,
                std::shared_ptr<CertificateTrust> trust)
{
    return fetchStateList(base, token, std::move(trust),
                          [done = std::move(done)](detail::HttpOutcome outcome) {
                              done(detail::readCameras(outcome));
                          });
}

Pending waitForPlaylist(const QUrl& playlist, std::chrono::duration<double> timeout,
                        std::function<void(bool ready)> done, std::chrono::milliseconds interval,
                        std::shared_ptr<CertificateTrust> trust)
{
    return Pending(std::make_unique<detail::PlaylistWait>(playlist, timeout, interval,
                                                          std::move(done), std::move(trust)));
}

} // namespace HomeAssistant
