#include "net/digest_authorization.h"

#include "net/camera_request.h"

#include <QNetworkReply>
#include <QStringDecoder>

namespace {

// A stale nonce is answered again; a server that calls every nonce stale is not answered forever.
constexpr int maxAnswersPerExchange = 3;

// As for Basic: percent-escapes that do not form valid UTF-8 leave the part as it was written.
QString decodedOrRaw(const QString& encoded)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? encoded : decoded;
}

// The request target as Qt writes it on the request line.
QByteArray requestTarget(const QUrl& url)
{
    QUrl copy = url;
    QUrl::FormattingOptions format =
        QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded;
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return copy.toEncoded(format);
}

QList<QByteArray> challengeFields(const QNetworkReply& reply)
{
    QList<QByteArray> fields;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0)
            fields.append(value);
    }
    return fields;
}

} // namespace

DigestAuthorization::DigestAuthorization(QNetworkRequest& request)
{
    QUrl url = request.url();
    // QUrl cannot tell "user:@host" from "user@host": an empty password counts as none, as for
    // Basic.
    if (!url.userName().isEmpty() && !url.password().isEmpty()) {
        user_ = decodedOrRaw(url.userName(QUrl::FullyEncoded));
        password_ = decodedOrRaw(url.password(QUrl::FullyEncoded));
    }
    url.setUserInfo(QString());
    request.setUrl(url);
    origin_ = url;
}

void DigestAuthorization::prepare(QNetworkRequest& request)
{
    answers_ = 0;
    refusable_ = false;
    if (challenge_ && isSameOrigin(request.url(), origin_))
        request = answered(std::move(request));
}

std::optional<QNetworkRequest> DigestAuthorization::answer(const QNetworkRequest& sent,
                                                           const QNetworkReply& reply)
{
    if (user_.isEmpty() || !isSameOrigin(sent.url(), origin_) ||
        reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 401)
        return std::nullopt;
    const std::optional<DigestChallenge> challenge =
        strongestDigestChallenge(parseChallenges(challengeFields(reply)));
    if (!challenge || (refusable_ && !challenge->stale) || answers_ >= maxAnswersPerExchange)
        return std::nullopt;
    ++answers_;
    refusable_ = true;
    if (!challenge_ || challenge_->nonce != challenge->nonce)
        count_ = 0;
    challenge_ = challenge;
    return answered(sent);
}

QNetworkRequest DigestAuthorization::answered(QNetworkRequest request)
{
    request.setRawHeader("Authorization", digestAuthorization(*challenge_, user_, password_, "GET",
                                                              requestTarget(request.url()),
                                                              ++count_, freshClientNonce()));
    return request;
}
