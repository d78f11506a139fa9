// What a Home Assistant server answers, read by every reader of its answers (a server may answer
// anything anywhere): the state list (its cameras, its entities that can alert), an entity's state
// and a WebSocket message, the answer to "camera/stream" and the WebRTC set-up's among them; and,
// one message a line, the events of an entity subscription. Whatever the bytes: only camera
// entities are listed, in the user's order of names; a playlist named in an answer comes out as
// an address with a host; an ICE server has an address and a candidate says which m-line it is
// for; and only subscribed entities alert or go missing.
#include "fuzz_support.h"
#include "homeassistant/entity_events.h"
#include "homeassistant/entity_watch.h"
#include "homeassistant/rest_answers.h"
#include "homeassistant/stream_request.h"
#include "homeassistant/webrtc_signalling.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace HomeAssistant;

// The server's base address: at the root, behind a proxy at a path, over IPv6.
QUrl baseOf(uint64_t seed)
{
    static const char* const bases[] = {"http://127.0.0.1:8123", "https://ha.example.org/ha",
                                        "http://[::1]:8123/a%20b/"};
    return QUrl(QString::fromLatin1(bases[(seed >> 32) % std::size(bases)]));
}

void readCameraList(const QByteArray& body)
{
    const Result<QList<CameraEntry>> cameras = detail::readCameras({200, body, std::nullopt});
    if (!cameras.ok())
        return;
    const QCollator collator;
    const QList<CameraEntry>& list = cameras.value();
    for (qsizetype i = 0; i < list.size(); ++i) {
        fuzz::require(list.at(i).id.startsWith(QLatin1String("camera.")),
                      "only camera entities are listed");
        fuzz::require(i == 0 || collator.compare(list.at(i - 1).name, list.at(i).name) <= 0,
                      "cameras are in the order of their names");
    }
}

void readAlertEntities(const QByteArray& body)
{
    const Result<QJsonArray> states = detail::readStateList({200, body, std::nullopt});
    if (!states.ok())
        return;
    for (const AlertEntity& entity : alertEntities(states.value(), QStringLiteral("camera.front")))
        fuzz::require(entity.id.startsWith(QLatin1String("binary_sensor.")) ||
                          entity.id.startsWith(QLatin1String("event.")),
                      "only binary sensors and events can alert");
}

void readEntityEvents(const QByteArray& bytes)
{
    const QStringList subscribed = {QStringLiteral("binary_sensor.front_motion"),
                                    QStringLiteral("event.front_doorbell"),
                                    QStringLiteral("binary_sensor.yard")};
    EntityEvents events(subscribed);
    for (const QByteArray& line : bytes.split('\n')) {
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (message.value(QLatin1String("type")) != QLatin1String("event"))
            continue;
        const EntityUpdate update = events.apply(message.value(QLatin1String("event")).toObject());
        for (const AlertEntity& alert : update.alerts)
            fuzz::require(subscribed.contains(alert.id), "only subscribed entities alert");
        for (const QString& id : events.missing())
            fuzz::require(subscribed.contains(id), "only subscribed entities go missing");
    }
}

void readWebSocketMessage(const QByteArray& bytes, const QUrl& base)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const QJsonObject message = document.isObject() ? document.object() : QJsonObject();
    const Result<QUrl> playlist = detail::StreamRequest::answer(base, message);
    if (playlist.ok())
        fuzz::require(playlist.value().isValid() && !playlist.value().host().isEmpty(),
                      "a named playlist comes out as an address with a host");

    const QJsonObject result = message.value(QLatin1String("result")).toObject();
    WebRtcSignalling::offersWebRtc(result);
    for (const Ice::Server& server : WebRtcSignalling::iceServers(result))
        fuzz::require(!server.urls.isEmpty() && !server.urls.contains(QString()),
                      "an ICE server has an address");
    const QJsonObject event = message.value(QLatin1String("event")).toObject();
    if (const auto candidate =
            WebRtcSignalling::candidateFrom(event.value(QLatin1String("candidate")))) {
        fuzz::require(candidate->mLineIndex ? *candidate->mLineIndex >= 0 &&
                                                  *candidate->mLineIndex < 1024
                                            : !candidate->mid.isEmpty(),
                      "a candidate names its m-line");
        WebRtcSignalling::candidateJson(*candidate);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size).toByteArray();
    readCameraList(bytes);
    readAlertEntities(bytes);
    detail::readEntity({200, bytes, std::nullopt});
    readWebSocketMessage(bytes, baseOf(fuzz::seedOf(bytes)));
    readEntityEvents(bytes);
    return 0;
}
