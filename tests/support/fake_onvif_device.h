#pragma once

#include "onvif/soap_xml.h"
#include "support/digest_guard.h"
#include "support/http_test_server.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUdpSocket>

#include <memory>
#include <optional>

// An ONVIF camera for tests, written from the public definitions: a WS-Discovery (2005/04)
// responder on 239.255.255.250:3702 and the device, media and PTZ services over HTTP on a loopback
// port. Signed requests must carry a WS-Security UsernameToken whose PasswordDigest matches, whose
// nonce was never seen before and whose Created is within five minutes of the device's clock (which
// can be set hours off). GetSystemDateAndTime needs no login.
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

private:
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
};
