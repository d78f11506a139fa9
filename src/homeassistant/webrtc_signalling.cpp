#include "homeassistant/webrtc_signalling.h"

#include "homeassistant/result.h"

#include <QJsonArray>
#include <QMetaObject>

namespace HomeAssistant {

namespace {

QString string(const QJsonObject& object, QLatin1String key)
{
    return object.value(key).toString();
}

} // namespace

bool WebRtcSignalling::offersWebRtc(const QJsonObject& result)
{
    return result.value(QLatin1String("frontend_stream_types"))
        .toArray()
        .contains(QJsonValue(QStringLiteral("web_rtc")));
}

QList<Ice::Server> WebRtcSignalling::iceServers(const QJsonObject& result)
{
    QList<Ice::Server> servers;
    const QJsonObject configuration = result.value(QLatin1String("configuration")).toObject();
    for (const QJsonValue& entry : configuration.value(QLatin1String("iceServers")).toArray()) {
        const QJsonObject object = entry.toObject();
        Ice::Server server;
        // RTCIceServer's "urls" is one address or a list of them.
        const QJsonValue urls = object.value(QLatin1String("urls"));
        if (urls.isString())
            server.urls.append(urls.toString());
        for (const QJsonValue& url : urls.toArray())
            if (url.isString())
                server.urls.append(url.toString());
        server.urls.removeAll(QString());
        if (server.urls.isEmpty())
            continue;
        server.username = string(object, QLatin1String("username"));
        server.credential = string(object, QLatin1String("credential"));
        servers.append(server);
    }
    return servers;
}

std::optional<Ice::Candidate> WebRtcSignalling::candidateFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(QLatin1String("candidate"));
    if (!text.isString())
        return std::nullopt;
    Ice::Candidate candidate;
    candidate.candidate = text.toString();
    const QJsonValue index = object.value(QLatin1String("sdpMLineIndex"));
    if (index.isDouble() && index.toDouble() >= 0 && index.toDouble() < 1024 &&
        index.toDouble() == double(index.toInt()))
        candidate.mLineIndex = index.toInt();
    candidate.mid = string(object, QLatin1String("sdpMid"));
    if (!candidate.mLineIndex && candidate.mid.isEmpty())
        return std::nullopt;
    return candidate;
}

QJsonObject WebRtcSignalling::candidateJson(const Ice::Candidate& candidate)
{
    QJsonObject object{{QStringLiteral("candidate"), candidate.candidate}};
    if (candidate.mLineIndex)
        object.insert(QStringLiteral("sdpMLineIndex"), *candidate.mLineIndex);
    if (!candidate.mid.isEmpty())
        object.insert(QStringLiteral("sdpMid"), candidate.mid);
    return object;
}

WebRtcSignalling::WebRtcSignalling(const QUrl& socketURL, QString token, QString entity,
                                   std::shared_ptr<CertificateTrust> trust, Handlers handlers,
                                   std::chrono::milliseconds answerTimeout)
    : entity_(std::move(entity)), handlers_(std::move(handlers)),
      socket_(socketURL, std::move(token), std::move(trust), answerTimeout,
              {
                  [this] { authenticated(); },
                  [this](const QJsonObject& message) { received(message); },
                  [this](const detail::AuthenticatedSocket::End& end) {
                      const QString description =
                          end.tokenRefused ? Failure::rejectedToken() : end.description;
                      fail(description);
                  },
              })
{
}

WebRtcSignalling::~WebRtcSignalling()
{
    // The server ends the session when the subscription goes; the close follows in order.
    if (subscriptionId_ > 0 && step_ != Step::finished && socket_.isAuthenticated())
        socket_.send({{QStringLiteral("id"), nextId_++},
                      {QStringLiteral("type"), QStringLiteral("unsubscribe_events")},
                      {QStringLiteral("subscription"), subscriptionId_}});
    socket_.close();
}

void WebRtcSignalling::sendCommand(QJsonObject command)
{
    command.insert(QStringLiteral("id"), nextId_++);
    command.insert(QStringLiteral("entity_id"), entity_);
    socket_.send(command);
}

void WebRtcSignalling::authenticated()
{
    expectedId_ = nextId_;
    sendCommand({{QStringLiteral("type"), QStringLiteral("camera/capabilities")}});
}

QString WebRtcSignalling::errorText(const QJsonObject& message) const
{
    const QString text =
        message.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
    return text.isEmpty() ? QStringLiteral("Home Assistant did not set up the WebRTC stream.") : text;
}

void WebRtcSignalling::received(const QJsonObject& message)
{
    if (step_ == Step::finished)
        return;
    const int id = message.value(QLatin1String("id")).toInt();
    const QString type = string(message, QLatin1String("type"));
    if (type == QLatin1String("event") && subscriptionId_ > 0 && id == subscriptionId_) {
        event(message.value(QLatin1String("event")).toObject());
        return;
    }
    if (type != QLatin1String("result") || id != expectedId_)
        return; // the answers to candidates, and anything unasked
    const bool success = message.value(QLatin1String("success")) == QJsonValue(true);
    const QJsonObject result = message.value(QLatin1String("result")).toObject();
    switch (step_) {
    case Step::capabilities:
        // A server before WebRTC knows no such command: that is no failure, just no offer.
        if (!success || !offersWebRtc(result)) {
            const QString why = success ? QStringLiteral("Home Assistant offers no WebRTC stream for this camera.")
                                        : errorText(message);
            stop([this, why] {
                if (handlers_.notOffered)
                    handlers_.notOffered(why);
            });
            return;
        }
        step_ = Step::clientConfig;
        expectedId_ = nextId_;
        sendCommand({{QStringLiteral("type"), QStringLiteral("camera/webrtc/get_client_config")}});
        break;
    case Step::clientConfig: {
        if (!success) {
            const QString why = errorText(message);
            fail(why);
            return;
        }
        const QList<Ice::Server> servers = iceServers(result);
        step_ = Step::offering;
        if (handlers_.offered)
            handlers_.offered(servers);
        break;
    }
    case Step::offering:
        if (!success) {
            const QString why = errorText(message);
            fail(why);
            return;
        }
        step_ = Step::subscribed;
        break;
    case Step::subscribed:
    case Step::finished:
        break;
    }
}

void WebRtcSignalling::event(const QJsonObject& event)
{
    const QString type = string(event, QLatin1String("type"));
    if (type == QLatin1String("session")) {
        const QString session = string(event, QLatin1String("session_id"));
        if (session.isEmpty() || !sessionId_.isEmpty())
            return;
        sessionId_ = session;
        for (const Ice::Candidate& candidate : std::exchange(unsent_, {}))
            sendCandidate(candidate);
    } else if (type == QLatin1String("answer")) {
        const QString sdp = string(event, QLatin1String("answer"));
        // The stream lives as long as the subscription: no more silence limit from here on.
        socket_.setIdleTimeout(std::chrono::milliseconds::zero());
        if (handlers_.answered && !sdp.isEmpty())
            handlers_.answered(sdp);
    } else if (type == QLatin1String("candidate")) {
        if (const auto candidate = candidateFrom(event.value(QLatin1String("candidate"))))
            if (handlers_.candidate)
                handlers_.candidate(*candidate);
    } else if (type == QLatin1String("error")) {
        QString why = string(event, QLatin1String("message"));
        if (why.isEmpty())
            why = QStringLiteral("Home Assistant did not set up the WebRTC stream.");
        fail(why);
    }
}

void WebRtcSignalling::sendOffer(const QString& sdp)
{
    if (step_ != Step::offering || subscriptionId_ > 0)
        return;
    subscriptionId_ = nextId_;
    expectedId_ = nextId_;
    sendCommand({{QStringLiteral("type"), QStringLiteral("camera/webrtc/offer")},
                 {QStringLiteral("offer"), sdp}});
}

void WebRtcSignalling::sendCandidate(const Ice::Candidate& candidate)
{
    if (step_ == Step::finished)
        return;
    if (sessionId_.isEmpty()) {
        unsent_.append(candidate);
        return;
    }
    sendCommand({{QStringLiteral("type"), QStringLiteral("camera/webrtc/candidate")},
                 {QStringLiteral("session_id"), sessionId_},
                 {QStringLiteral("candidate"), candidateJson(candidate)}});
}

void WebRtcSignalling::fail(const QString& description)
{
    stop([this, description] {
        if (handlers_.failed)
            handlers_.failed(description);
    });
}

void WebRtcSignalling::stop(const std::function<void()>& report)
{
    if (step_ == Step::finished)
        return;
    // A refused offer leaves no subscription to end.
    const bool subscribed = step_ == Step::subscribed;
    if (subscribed && socket_.isAuthenticated())
        socket_.send({{QStringLiteral("id"), nextId_++},
                      {QStringLiteral("type"), QStringLiteral("unsubscribe_events")},
                      {QStringLiteral("subscription"), subscriptionId_}});
    step_ = Step::finished;
    socket_.close();
    QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
}

} // namespace HomeAssistant
