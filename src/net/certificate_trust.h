#pragma once

#include <QList>
#include <QMetaType>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QNetworkReply;
class QNetworkRequest;
class QWebSocket;

// Trust on first use for cameras and home servers whose certificate no authority vouches for
// (self-signed, made for another name). The user trusts one exact certificate, named by the
// lower-case hex SHA-256 of its DER form; a handshake that presents exactly that certificate goes
// ahead despite those errors, and every other certificate fails, even one an authority signed.

// Lower-case hex SHA-256 of the certificate's DER form. Pure; any thread.
QString certificateFingerprint(const QSslCertificate& certificate);
// "AB:CD:…": the fingerprint as people compare it, upper-case pairs joined by colons.
QString readableFingerprint(const QString& fingerprint);

// What a stored fingerprint makes of the errors of one handshake. Pure; any thread.
struct CertificateDecision
{
    // The handshake may go on when `proceed`; ignore exactly these errors.
    bool proceed = false;
    QList<QSslError> ignored;
    // A fingerprint is stored and the server presented another certificate.
    bool changed = false;
    // Trusting the presented certificate would let a later handshake go on: its only faults are
    // the ones trust can excuse (an expired certificate, for one, is never excused).
    bool trustable = false;
};

// Only errors about the presented certificate itself, of the kinds that come from nobody vouching
// for it (self-signed, untrusted root, unknown issuer, host name mismatch), are excused, and only
// when its fingerprint equals `trusted` exactly (letter case aside).
CertificateDecision decideCertificate(const QList<QSslError>& errors,
                                      const QSslCertificate& presented,
                                      const std::optional<QString>& trusted);

// The trust of one camera's connections, shared by the requests of one stream and the code that
// reports its failures: the stored fingerprint, and the certificate the last refused handshake
// presented. Requests carry it (see attachTo); the connections that watch their replies
// (watchCertificate) follow it. Thread-safe: connections decide on their own threads.
class CertificateTrust
{
public:
    explicit CertificateTrust(std::optional<QString> trustedFingerprint);

    const std::optional<QString>& trustedFingerprint() const { return trusted_; }

    // Makes `request`, and the redirects made from copies of it, follow this trust. With a stored
    // fingerprint the request trusts no authority, so only that certificate can pass.
    static void attachTo(QNetworkRequest& request, std::shared_ptr<CertificateTrust> trust);
    // Leaves `request` to Qt's default checks, the system's authorities again.
    static void detachFrom(QNetworkRequest& request);
    // `configuration` trusting no authority: for connections pinned to one certificate.
    static QSslConfiguration pinnedConfiguration(QSslConfiguration configuration);
    // The trust a request carries; none for requests that carry none (Qt's default checks).
    static std::shared_ptr<CertificateTrust> of(const QNetworkRequest& request);

    // The connection's thread: decides one handshake and remembers what it refused.
    CertificateDecision decide(const QList<QSslError>& errors, const QSslCertificate& presented);

    // The last refused handshake presented another certificate than the stored one.
    bool changed() const;
    // The certificate of the last refused handshake when trusting it would help; taken once.
    // Whoever reports the failure takes it, right after the handshake was refused.
    std::optional<QSslCertificate> takeRefused();

private:
    const std::optional<QString> trusted_;
    mutable std::mutex mutex_;
    bool changed_ = false;
    std::optional<QSslCertificate> refused_;
};

// What a pipeline hands up with its failure: trust's refused certificate, or a null one when there
// is none (or no trust).
QSslCertificate takeRefusedCertificate(CertificateTrust* trust);

// Lets the reply's handshake follow the trust its request carries, as long as the reply stays on
// the origin it was sent to. Call right after the request is sent, on the reply's thread.
void watchCertificate(QNetworkReply& reply);
// The same for a WebSocket, which carries no request of ours before it opens.
void watchCertificate(QWebSocket& socket, std::shared_ptr<CertificateTrust> trust);

Q_DECLARE_METATYPE(std::shared_ptr<CertificateTrust>)
