#pragma once

#include "homeassistant/authenticated_socket.h"
#include "net/ice_candidates.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CertificateTrust;

namespace HomeAssistant {

// The WebSocket exchange that sets up a camera's WebRTC stream, on one authenticated connection:
// "camera/capabilities" (does the server stream this camera over WebRTC at all), then
// "camera/webrtc/get_client_config" (the ICE servers to use), then "camera/webrtc/offer", whose
// subscription brings the session id, the answer, the camera's candidates and errors. This side's
// candidates go out with "camera/webrtc/candidate", held back until the session id has come. The
// connection stays open while the stream plays, since the server ends the session with it;
// destruction unsubscribes and closes it.
//
// GUI thread only. Handlers run from the event loop, never inside a call of the owner; after
// `failed` or `notOffered` (each at most once, and never both) nothing is reported. The owner may
// destroy this object in a handler.
class WebRtcSignalling : public QObject
{
public:
    struct Handlers
    {
        // The server streams the camera over WebRTC, with these ICE servers: the offer may go.
        std::function<void(const QList<Ice::Server>& servers)> offered;
        // The server does not (a camera without "web_rtc", or a server that knows no such command).
        std::function<void(const QString& why)> notOffered;
        std::function<void(const QString& sdp)> answered;
        std::function<void(const Ice::Candidate& candidate)> candidate;
        // The offer was refused, the server reported an error, or the connection ended.
        std::function<void(const QString& description)> failed;
    };

    // What "camera/capabilities" answers: whether "web_rtc" is among the frontend stream types.
    static bool offersWebRtc(const QJsonObject& result);
    // The ICE servers of a "camera/webrtc/get_client_config" result; entries that are not
    // servers are left out.
    static QList<Ice::Server> iceServers(const QJsonObject& result);
    // An "RTCIceCandidateInit" as the server sends and takes it.
    static std::optional<Ice::Candidate> candidateFrom(const QJsonValue& value);
    static QJsonObject candidateJson(const Ice::Candidate& candidate);

    WebRtcSignalling(const QUrl& socketURL, QString token, QString entity,
                     std::shared_ptr<CertificateTrust> trust, Handlers handlers,
                     std::chrono::milliseconds answerTimeout);
    ~WebRtcSignalling() override;

    // Only after `offered`; once.
    void sendOffer(const QString& sdp);
    void sendCandidate(const Ice::Candidate& candidate);

private:
    enum class Step { capabilities, clientConfig, offering, subscribed, finished };

    void authenticated();
    void received(const QJsonObject& message);
    void event(const QJsonObject& event);
    void fail(const QString& description);
    void stop(const std::function<void()>& report);
    void sendCommand(QJsonObject command);
    QString errorText(const QJsonObject& message) const;

    QString entity_;
    Handlers handlers_;
    detail::AuthenticatedSocket socket_;
    Step step_ = Step::capabilities;
    int nextId_ = 1;
    int expectedId_ = 0;
    int subscriptionId_ = 0;
    QString sessionId_;
    QList<Ice::Candidate> unsent_;
};

} // namespace HomeAssistant
