#include "net/camera_policy.h"

#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "sources/text_cleanup.h"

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

CameraPolicy::CameraPolicy(const QString& address, std::optional<QString> token,
                           std::optional<QString> trustedFingerprint)
    : address_(trimmedBlanks(address)), token_(std::move(token)),
      trustedFingerprint_(std::move(trustedFingerprint))
{
}

QHash<QString, QString> CameraPolicy::headers() const
{
    if (token_ && !token_->isEmpty())
        return {{QStringLiteral("Authorization"),
                 QStringLiteral("Bearer ") + withoutControlCharacters(*token_)}};

    const QUrl address(address_, QUrl::StrictMode);
    if (!address.isValid())
        return {};
    // QUrl cannot tell "user:@host" from "user@host", so an empty password counts as none.
    const QString password = address.password(QUrl::FullyEncoded);
    if (address.userInfo(QUrl::FullyEncoded).isEmpty() || password.isEmpty())
        return {};
    const QString credentials = percentDecodedOrRaw(address.userName(QUrl::FullyEncoded)) + u':' +
                                percentDecodedOrRaw(password);
    return {{QStringLiteral("Authorization"),
             QStringLiteral("Basic ") + QString::fromLatin1(credentials.toUtf8().toBase64())}};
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
    const QHash<QString, QString> fields = headers();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        request.setRawHeader(it.key().toLatin1(), it.value().toUtf8());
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
