#pragma once

#include "onvif/soap_xml.h"
#include "support/digest_guard.h"
#include "support/http_test_server.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <memory>
#include <optional>

// An ONVIF camera for tests, written from the public definitions: a WS-Discovery (2005/04)
// responder on 239.255.255.250:3702 and the device, media, PTZ and event services over HTTP on a
// loopback port. Signed requests must carry a WS-Security UsernameToken whose PasswordDigest
// matches, whose nonce was never seen before and whose Created is within five minutes of the
// device's clock (which can be set hours off). GetSystemDateAndTime needs no login.
//
// Events: CreatePullPointSubscription makes a pull point on the same port. Its requests must
// carry the WS-Addressing Action of their operation and To naming the pull point's address as
// written (and, with subscriptionInReferenceParameter, the reference parameter that names the
// subscription). PullMessages waits for a message (sendEvent) or its Timeout, at most
// pullHoldCeiling; Renew extends, Unsubscribe ends. Subscriptions end at their termination time
// in the device's clock, or when the test says (expireSubscriptions); their pull point then
// answers a ResourceUnknown fault. A new subscription first gets an Initialized message for each
// source whose motion was told before, as cameras do.
//
// Lives on the test's thread and answers while it runs its event loop.
class FakeOnvifDevice : public QObject
{
    Q_OBJECT

public:
    struct Profile
    {
        QString token;
        QSize resolution;
        QString streamUri; // what GetStreamUri answers
        bool ptz = false;
    };

    struct Options
    {
        QString user = QStringLiteral("admin");
        QString password = QStringLiteral("s3cret");
        QString name = QStringLiteral("Front Door"); // the name scope; empty: none
        QString hardware = QStringLiteral("PC-1");
        QString manufacturer = QStringLiteral("Acme");
        QString model = QStringLiteral("Dome 4");
        qint64 clockOffsetSeconds = 0;
        QList<Profile> profiles;
        QList<std::pair<QString, QString>> presets; // token, name
        // The host the device names for its services; empty: its own.
        QString serviceHost;
        // GetServices answers ActionNotSupported; GetCapabilities has the addresses.
        bool capabilitiesOnly = false;
        // A wrong password gets wsse:FailedAuthentication with HTTP 500 instead of
        // ter:NotAuthorized with HTTP 400.
        bool failedAuthenticationFault = false;
        // Every request must first pass HTTP Digest (and this guard).
        std::optional<DigestGuard::Options> digest;
        // Every request without Basic gets a 401 with these WWW-Authenticate fields.
        bool basicOnly = false;
        QList<QByteArray> basicOnlyChallenges{"Basic realm=\"camera\""};
        // Refuses ContinuousMove with ter:NotAuthorized.
        bool refuseMoves = false;
        // With digest: the first ContinuousMove meets a fresh challenge whatever it carries, as
        // when the camera's nonce has just expired (without saying stale).
        bool nonceExpiresAtFirstMove = false;
        // Each probe is answered this many times.
        int answersPerProbe = 1;
        // What is wrong with the answers to probes, as with devices a client must not list.
        enum class ProbeAnswer {
            sound,
            laterNamespace, // in WS-Discovery 1.1's OASIS namespace
            otherRelatesTo, // to a message the client never sent
            otherHost,      // its XAddrs name only other hosts than the one answering
        };
        ProbeAnswer probeAnswer = ProbeAnswer::sound;
        // GetServices and GetCapabilities list the event service.
        bool events = true;
        // The pull point's address is the same for all subscriptions, which a reference parameter
        // tells apart; else each has an address of its own.
        bool subscriptionInReferenceParameter = false;
        // The longest a PullMessages waits, whatever Timeout it asks for.
        std::chrono::milliseconds pullHoldCeiling{60000};
        // Renew is answered with a fault (the subscription stays).
        bool refuseRenewals = false;
    };

    // One NotificationMessage on a motion topic.
    struct Event
    {
        QString topic = QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion");
        QString item = QStringLiteral("IsMotion"); // the Data item's name
        bool value = true;
        QString operation = QStringLiteral("Changed"); // PropertyOperation
        QString source = QStringLiteral("1");          // VideoSourceConfigurationToken
    };

    struct Operation
    {
        QString name;          // local name of the body's element, e.g. "ContinuousMove"
        bool signedOk = false; // it carried a valid UsernameToken
        double pan = 0;        // ContinuousMove's velocities
        double tilt = 0;
        double zoom = 0;
        QString profile; // ProfileToken, PresetToken for GotoPreset
        QString preset;
        QByteArray authorization; // the HTTP Authorization field
        QByteArray target;        // the HTTP request's path and query
        QString action;           // the WS-Addressing Action and To
        QString to;
        QString subscription; // the pull point's subscription, for its operations
        QString filter;       // CreatePullPointSubscription's TopicExpression
        // Its InitialTerminationTime, Renew's TerminationTime, PullMessages' Timeout.
        QString duration;
        QString messageLimit;
    };

    explicit FakeOnvifDevice(Options options, QObject* parent = nullptr);

    // Starts the discovery responder; false when the port or the group cannot be had.
    bool listenForProbes();

    QUrl deviceService() const;
    QString endpoint() const { return endpoint_; }
    quint16 port() const { return http_.port(); }
    Options& options() { return options_; }
    QList<Operation> operations() const { return operations_; }
    QList<QString> operationNames() const;
    QList<HttpTestServer::Request> requests() const { return http_.requests(); }
    // Requests for `operation` (its local name) that carried an Authorization field, passed or
    // not.
    int authorizationAttempts(const QString& operation) const;
    int refusedNonces() const { return refusedNonces_; }
    int probesAnswered() const { return probesAnswered_; }

    // Delivers the event to every live subscription: a waiting PullMessages is answered at once.
    void sendEvent(const Event& event);
    void sendMotion(bool motion) { sendEvent(Event{.value = motion}); }
    // Forgets every subscription without a word; waiting pulls get the ResourceUnknown fault.
    void expireSubscriptions();
    int liveSubscriptions() const { return int(subscriptions_.size()); }
    // PullMessages waiting for a message, their clients still connected.
    int heldPulls() const;
    int unsubscribed() const { return unsubscribed_; }

private:
    struct Subscription
    {
        QDateTime terminates; // in the device's clock
        QList<Event> queued;
    };
    struct HeldPull
    {
        QString subscription;
        int limit = 1;
        QTimer* timeout = nullptr; // a child of the device
    };

    QDateTime now() const;
    QString pullPointAddress(const QString& subscription) const;
    HttpTestServer::Response pullPoint(const Operation& operation, const XmlElement& call);
    HttpTestServer::Response messages(const QString& subscription, int limit);
    void answerHeld(const QByteArray& key);

    std::optional<HttpTestServer::Response> handle(const HttpTestServer::Request& request);
    HttpTestServer::Response answer(const QString& operation, const XmlElement& body);
    bool verifiesToken(const XmlElement& envelope);
    void readProbes();
    QString serviceAddress() const;

    Options options_;
    HttpTestServer http_;
    std::unique_ptr<DigestGuard> digest_;
    QUdpSocket discovery_;
    QString endpoint_;
    QSet<QByteArray> nonces_;
    QList<Operation> operations_;
    int refusedNonces_ = 0;
    bool moveChallenged_ = false;
    int probesAnswered_ = 0;
    QHash<QString, Subscription> subscriptions_;
    QHash<QByteArray, HeldPull> held_; // by their HttpTestServer key
    QList<Event> present_; // the last Initialized or Changed event of each topic and source
    int nextSubscription_ = 0;
    int nextHeld_ = 0;
    int unsubscribed_ = 0;
};
