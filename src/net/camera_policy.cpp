#include "net/camera_policy.h"

#include "base/text_cleanup.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/digest_authorization.h"

#include <QStringDecoder>

namespace {

constexpr int requestTimeoutMs = 60'000;

// Percent-escapes that do not form valid UTF-8 leave the part as it was written.
QString percentDecodedOrRaw(const QString& encoded)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return encoded;
    return decoded;
}

} // namespace

CameraPolicy::CameraPolicy(QUuid camera, const QString& address, std::optional<QString> token,
                           std::optional<QString> trustedFingerprint)
    : camera_(camera), address_(trimmedBlanks(address)), token_(std::move(token)),
      trustedFingerprint_(std::move(trustedFingerprint))
{
}

QHash<QString, QString> CameraPolicy::headers() const
{
    const std::optional<QString> value = bearer() ? bearer() : basic();
    if (!value)
        return {};
    return {{QStringLiteral("Authorization"), *value}};
}

std::optional<QString> CameraPolicy::bearer() const
{
    if (!token_ || token_->isEmpty())
        return std::nullopt;
    return QStringLiteral("Bearer ") + withoutControlCharacters(*token_);
}

std::optional<QString> CameraPolicy::basic() const
{
    const QUrl address(address_, QUrl::StrictMode);
    if (!address.isValid())
        return std::nullopt;
    // QUrl cannot tell "user:@host" from "user@host", so an empty password counts as none.
    const QString password = address.password(QUrl::FullyEncoded);
    if (address.userInfo(QUrl::FullyEncoded).isEmpty() || password.isEmpty())
        return std::nullopt;
    const QString credentials = percentDecodedOrRaw(address.userName(QUrl::FullyEncoded)) + u':' +
                                percentDecodedOrRaw(password);
    return QStringLiteral("Basic ") + QString::fromLatin1(credentials.toUtf8().toBase64());
}

std::optional<QNetworkRequest> CameraPolicy::request() const
{
    const QUrl address(address_, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty())
        return std::nullopt;
    QNetworkRequest request = uncachedRequest(address);
    request.setTransferTimeout(requestTimeoutMs);
    followRedirectsByHand(request);
    CertificateTrust::attachTo(request, std::make_shared<CertificateTrust>(trustedFingerprint_));
    // One camera for its challenges: its id, and the origin and user its address names (a grid
    // address elsewhere is a camera of its own).
    const QUrl origin = address.adjusted(QUrl::RemovePassword | QUrl::RemovePath |
                                         QUrl::RemoveQuery | QUrl::RemoveFragment);
    DigestAuthorization::nameCamera(request, camera_.toString(QUuid::WithoutBraces) + u' ' +
                                                 origin.toString(QUrl::FullyEncoded));
    const bool https = address.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (const std::optional<QString> value = bearer() ? bearer() : https ? basic() : std::nullopt)
        request.setRawHeader("Authorization", value->toUtf8());
    return request;
}

QNetworkRequest serverRequest(const QUrl& url, std::shared_ptr<CertificateTrust> trust)
{
    QNetworkRequest request = uncachedRequest(url);
    if (trust)
        CertificateTrust::attachTo(request, std::move(trust));
    return request;
}

QNetworkRequest bearerServerRequest(const QUrl& url, const QString& token,
                                    std::shared_ptr<CertificateTrust> trust)
{
    QNetworkRequest request = serverRequest(url, std::move(trust));
    request.setRawHeader("Authorization", "Bearer " + withoutControlCharacters(token).toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}
