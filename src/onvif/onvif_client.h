#pragma once

#include "base/delay.h"
#include "net/digest_authorization.h"
#include "onvif/soap_envelope.h"
#include "onvif/soap_xml.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Calls the SOAP operations of one ONVIF device with one user name and password.
//
// Every service is called at the device's own scheme, host and port, whatever host the device
// names for it (cameras behind NAT name internal addresses; a hostile one names any), so the
// password never goes elsewhere. Signed requests carry a WS-Security UsernameToken with a fresh
// nonce each, Created in the camera's clock (see readClock). An HTTP Digest challenge is answered
// (POST), each call with Digest state of its own; Basic goes never over plain http and over https
// only after a 401 that asks for Basic alone: anyone on the network can answer a probe and ask
// for it.
// Answers are read up to soapAnswerCeiling; one that takes longer than answerTimeout (or the
// call's own answer time) counts as none.
//
// GUI thread (or any one thread with an event loop). Destroying the client drops the calls in
// flight without calling their handlers.
class OnvifClient : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        enum class Outcome {
            answered,
            refused,  // a credentials fault, or a 401 that stands
            noAnswer, // no HTTP answer within answerTimeout
            notOnvif, // anything else: another fault, another status, no SOAP
        };
        Outcome outcome = Outcome::notOnvif;
        XmlElement answer; // the operation's response element, when answered
    };
    using Done = std::function<void(const Result& result)>;

    static constexpr std::chrono::milliseconds answerTimeout{5000};

    // `device` is the device-service address (http or https), without user name and password.
    OnvifClient(const QUrl& device, const QString& user, const QString& password,
                DelayFactory delays = realDelays(), QObject* parent = nullptr);
    ~OnvifClient() override;

    QUrl device() const { return device_; }
    // `service` moved onto the device's scheme, host and port, its path and query kept.
    QUrl onDevice(const QUrl& service) const;

    // Asks the device for its clock (unsigned: it needs no login) and keeps the difference to
    // ours for the Created time of signed requests. The clock stays as it was when the camera
    // gives none.
    void readClock(Done done);
    std::chrono::milliseconds clockOffset() const { return clockOffset_; }
    void setClockOffset(std::chrono::milliseconds offset) { clockOffset_ = offset; }

    // Calls the operation `body` at `service` (onDevice applies), signed unless `sign` is false.
    void call(const QUrl& service, BodyWriter body, Done done, bool sign = true);

    struct CallOptions
    {
        bool sign = true;
        // Header blocks beside the signature: the event service's WS-Addressing.
        HeaderWriter header;
        // How long the answer may take: a pull point holds PullMessages open until it has
        // messages or its Timeout has passed.
        std::chrono::milliseconds answerTime = answerTimeout;
    };
    using CallId = quint64;
    // As above, with `options`. The id names the call for drop().
    CallId call(const QUrl& service, BodyWriter body, CallOptions options, Done done);
    // Ends the call without calling its handler (a pull that no longer matters); nothing when it
    // has ended.
    void drop(CallId id);

private:
    struct Call;
    void send(const std::shared_ptr<Call>& call, QNetworkRequest request);
    void finish(const std::shared_ptr<Call>& call, QNetworkReply* reply);
    void end(const std::shared_ptr<Call>& call, Result result);
    QNetworkRequest requestFor(const QUrl& url, std::chrono::milliseconds answerTime) const;

    QUrl device_;
    QString user_;
    QString password_;
    DelayFactory delays_;
    QUuid session_ = QUuid::createUuid(); // whose challenges ChallengeMemory keeps
    std::chrono::milliseconds clockOffset_{0};
    QNetworkAccessManager* network_;
    QList<std::shared_ptr<Call>> calls_;
    CallId lastId_ = 0;
};
