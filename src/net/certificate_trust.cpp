#include "net/certificate_trust.h"

#include "net/camera_request.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

#include <algorithm>

namespace {

// Where requests carry their trust; an attribute of our own, so redirects made from copies of a
// request keep it.
constexpr auto trustAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 17);

// The errors that only say nobody vouches for the certificate, or that it was made for another
// name: what a user's explicit trust in that exact certificate answers. Expiry, revocation, a
// certificate not meant for servers and a broken chain are never among them.
bool excusable(QSslError::SslError error)
{
    switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::HostNameMismatch:
        return true;
    default:
        return false;
    }
}

// The certificate the server presented: the first of its chain, or, where the configuration does
// not have it yet, the one the errors name.
QSslCertificate presentedCertificate(const QSslConfiguration& configuration,
                                     const QList<QSslError>& errors)
{
    if (!configuration.peerCertificate().isNull())
        return configuration.peerCertificate();
    for (const QSslError& error : errors) {
        if (!error.certificate().isNull())
            return error.certificate();
    }
    return QSslCertificate();
}

} // namespace

QString certificateFingerprint(const QSslCertificate& certificate)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

QString readableFingerprint(const QString& fingerprint)
{
    QStringList pairs;
    for (qsizetype i = 0; i < fingerprint.size(); i += 2)
        pairs.append(fingerprint.mid(i, 2).toUpper());
    return pairs.join(u':');
}

CertificateDecision decideCertificate(const QList<QSslError>& errors,
                                      const QSslCertificate& presented,
                                      const std::optional<QString>& trusted)
{
    CertificateDecision decision;
    if (presented.isNull())
        return decision;
    decision.trustable =
        !errors.isEmpty() && std::all_of(errors.begin(), errors.end(), [&](const QSslError& e) {
            return excusable(e.error()) &&
                   (e.certificate().isNull() || e.certificate() == presented);
        });
    if (!trusted)
        return decision;
    decision.changed = certificateFingerprint(presented) != trusted->toLower();
    // Pinned connections trust no authority (see attachTo), so a chain the camera presents with its
    // certificate is never vouched for either; once the certificate itself is the one the user
    // trusted, only what is wrong with it counts.
    decision.proceed = !decision.changed && !errors.isEmpty() &&
                       std::all_of(errors.begin(), errors.end(), [&](const QSslError& e) {
                           const bool itself =
                               e.certificate().isNull() || e.certificate() == presented;
                           return excusable(e.error()) ||
                                  (!itself && e.error() == QSslError::SelfSignedCertificateInChain);
                       });
    if (decision.proceed)
        decision.ignored = errors;
    return decision;
}

CertificateTrust::CertificateTrust(std::optional<QString> trustedFingerprint)
    : trusted_(std::move(trustedFingerprint))
{
}

void CertificateTrust::attachTo(QNetworkRequest& request, std::shared_ptr<CertificateTrust> trust)
{
    if (trust && trust->trustedFingerprint())
        request.setSslConfiguration(pinnedConfiguration(request.sslConfiguration()));
    request.setAttribute(trustAttribute, QVariant::fromValue(std::move(trust)));
}

void CertificateTrust::detachFrom(QNetworkRequest& request)
{
    if (const std::shared_ptr<CertificateTrust> trust = of(request);
        trust && trust->trustedFingerprint()) {
        QSslConfiguration configuration = request.sslConfiguration();
        configuration.setCaCertificates(QSslConfiguration::defaultConfiguration().caCertificates());
        request.setSslConfiguration(configuration);
    }
    request.setAttribute(trustAttribute, QVariant());
}

QSslConfiguration CertificateTrust::pinnedConfiguration(QSslConfiguration configuration)
{
    // No authority at all: every certificate then reaches the fingerprint check, which lets only
    // the stored one through. With the system's authorities, a certificate one of them signed
    // would pass without a single error, and so without being compared.
    configuration.setCaCertificates({});
    return configuration;
}

std::shared_ptr<CertificateTrust> CertificateTrust::of(const QNetworkRequest& request)
{
    return request.attribute(trustAttribute).value<std::shared_ptr<CertificateTrust>>();
}

CertificateDecision CertificateTrust::decide(const QList<QSslError>& errors,
                                             const QSslCertificate& presented)
{
    CertificateDecision decision = decideCertificate(errors, presented, trusted_);
    std::lock_guard lock(mutex_);
    changed_ = !decision.proceed && decision.changed;
    if (!decision.proceed && decision.trustable)
        refused_ = presented;
    else
        refused_.reset();
    return decision;
}

bool CertificateTrust::changed() const
{
    std::lock_guard lock(mutex_);
    return changed_;
}

std::optional<QSslCertificate> CertificateTrust::takeRefused()
{
    std::lock_guard lock(mutex_);
    return std::exchange(refused_, std::nullopt);
}

QSslCertificate takeRefusedCertificate(CertificateTrust* trust)
{
    return trust ? trust->takeRefused().value_or(QSslCertificate()) : QSslCertificate();
}

void watchCertificate(QNetworkReply& reply)
{
    // The reply is the context: the connection goes with it, and the call runs on its thread,
    // inside the signal, where ignoring errors still counts.
    // Qt may follow a redirect within this reply; the trust stays with the origin asked first.
    QObject::connect(&reply, &QNetworkReply::sslErrors, &reply,
                     [reply = &reply, origin = reply.url()](const QList<QSslError>& errors) {
                         const std::shared_ptr<CertificateTrust> trust =
                             CertificateTrust::of(reply->request());
                         if (!trust || !isSameOrigin(reply->url(), origin))
                             return;
                         const CertificateDecision decision = trust->decide(
                             errors, presentedCertificate(reply->sslConfiguration(), errors));
                         if (decision.proceed)
                             reply->ignoreSslErrors(decision.ignored);
                     });
}

void watchCertificate(QWebSocket& socket, std::shared_ptr<CertificateTrust> trust)
{
    if (!trust)
        return;
    if (trust->trustedFingerprint())
        socket.setSslConfiguration(CertificateTrust::pinnedConfiguration(socket.sslConfiguration()));
    QObject::connect(&socket, &QWebSocket::sslErrors, &socket,
                     [socket = &socket, trust](const QList<QSslError>& errors) {
                         const CertificateDecision decision = trust->decide(
                             errors, presentedCertificate(socket->sslConfiguration(), errors));
                         if (decision.proceed)
                             socket->ignoreSslErrors(decision.ignored);
                     });
}
