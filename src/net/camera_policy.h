#pragma once

#include <QHash>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class CertificateTrust;

// What the requests of one camera may carry and whom they may trust: its token, or the user name
// and password of its address; the one certificate the user trusted for it. Every request Varno
// sends for a camera is made here, so that these rules live in one place. A plain value: copy it
// freely, hand copies to any thread.
class CameraPolicy
{
public:
    // `address` exactly as stored; it is trimmed of blanks (space and tab) as every reader of an
    // address trims it. `camera` names whose challenges are remembered (ChallengeMemory).
    CameraPolicy(QUuid camera, const QString& address, std::optional<QString> token,
                 std::optional<QString> trustedFingerprint);

    // At most one field, "Authorization": "Bearer <token>" when there is a token, else "Basic ..."
    // from the user name and password in the address. Control characters of a token are dropped,
    // so a token cannot add a header line of its own.
    QHash<QString, QString> headers() const;

    // The request for the address (60 s time-out, no cache, redirects left to the caller: see
    // redirectStep, the camera's CertificateTrust attached), or none when the address does not
    // parse or has no scheme. It carries the token at once, and Basic at once only over https:
    // over plain http a password goes only when the camera asks, in the form it asks for (see
    // DigestAuthorization, which takes the address's credentials from the request).
    std::optional<QNetworkRequest> request() const;

private:
    std::optional<QString> bearer() const;
    std::optional<QString> basic() const;

    QUuid camera_;
    QString address_;
    std::optional<QString> token_;
    std::optional<QString> trustedFingerprint_;
};

// A request to a home server that is no camera address of its own (its REST answers, its
// playlists), following `trust` (see watchCertificate); no cache.
QNetworkRequest serverRequest(const QUrl& url, std::shared_ptr<CertificateTrust> trust = {});
// The same with "Authorization: Bearer <token>". Redirects are followed only within the same
// host, so the token never travels to another server.
QNetworkRequest bearerServerRequest(const QUrl& url, const QString& token,
                                    std::shared_ptr<CertificateTrust> trust = {});
