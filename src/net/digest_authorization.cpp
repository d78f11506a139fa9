#include "net/digest_authorization.h"

#include "net/camera_request.h"
#include "net/challenge_memory.h"

#include <QNetworkReply>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>

namespace {

// A stale nonce is answered again; a server that calls every nonce stale is not answered forever.
constexpr int maxAnswersPerExchange = 3;

// Where requests carry the name of their camera; an attribute of our own, so redirects made from
// copies of a request keep it.
constexpr auto cameraAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 18);

QByteArray authorizationScheme(const QNetworkRequest& request)
{
    const QByteArray value = request.rawHeader("Authorization").trimmed();
    return value.left(value.indexOf(' ')).toLower();
}

// Basic is the answer when the camera offers it, or asks without saying how.
bool takesBasic(const QList<AuthChallenge>& challenges)
{
    return challenges.isEmpty() ||
           std::any_of(challenges.cbegin(), challenges.cend(),
                       [](const AuthChallenge& c) { return c.scheme == "basic"; });
}

bool offersBasicAlone(const QList<AuthChallenge>& challenges)
{
    return !challenges.isEmpty() &&
           std::all_of(challenges.cbegin(), challenges.cend(),
                       [](const AuthChallenge& c) { return c.scheme == "basic"; });
}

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
    : DigestAuthorization(request, Options{})
{
}

DigestAuthorization::DigestAuthorization(QNetworkRequest& request, Options options)
    : options_(std::move(options))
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
    dropEarlyBasic(request);
    origin_ = url;
    camera_ = request.attribute(cameraAttribute).toString();
    if (camera_.isEmpty())
        camera_ = QUuid::createUuid().toString();
}

void DigestAuthorization::nameCamera(QNetworkRequest& request, const QString& camera)
{
    request.setAttribute(cameraAttribute, camera);
}

void DigestAuthorization::prepare(QNetworkRequest& request)
{
    answers_ = 0;
    refusable_ = false;
    dropEarlyBasic(request);
    basicSent_ = authorizationScheme(request) == "basic";
    if (user_.isEmpty() || !isSameOrigin(request.url(), origin_))
        return;
    const std::optional<ChallengeMemory::Answer> recalled =
        ChallengeMemory::shared().nextAnswer(camera_);
    if (!recalled)
        return;
    if (recalled->digest)
        request = answeredDigest(std::move(request), *recalled->digest, recalled->count);
    else if (authorizationScheme(request) != "bearer" && basicAllowed(request.url()))
        request = answeredBasic(std::move(request));
}

std::optional<QNetworkRequest> DigestAuthorization::answer(const QNetworkRequest& sent,
                                                           const QNetworkReply& reply)
{
    if (user_.isEmpty() || !isSameOrigin(sent.url(), origin_) ||
        reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 401)
        return std::nullopt;
    const QList<AuthChallenge> challenges = parseChallenges(challengeFields(reply));
    const std::optional<DigestChallenge> challenge = strongestDigestChallenge(challenges);
    if (!challenge) {
        if (basicSent_)
            return refused();
        const bool asked =
            options_.basicBeforeChallenge ? takesBasic(challenges) : offersBasicAlone(challenges);
        if (authorizationScheme(sent) == "bearer" || !asked || !basicAllowed(sent.url()))
            return std::nullopt;
        ChallengeMemory::shared().rememberBasic(camera_);
        return answeredBasic(sent);
    }
    if (refusable_ && !challenge->stale)
        return refused();
    if (answers_ >= maxAnswersPerExchange)
        return std::nullopt;
    ++answers_;
    refusable_ = true;
    const ChallengeMemory::Answer next =
        ChallengeMemory::shared().rememberDigest(camera_, *challenge);
    return answeredDigest(sent, *next.digest, next.count);
}

QNetworkRequest DigestAuthorization::answeredDigest(QNetworkRequest request,
                                                    const DigestChallenge& challenge,
                                                    quint32 count) const
{
    request.setRawHeader("Authorization",
                         digestAuthorization(challenge, user_, password_, options_.method,
                                             requestTarget(request.url()), count,
                                             freshClientNonce()));
    return request;
}

std::optional<QNetworkRequest> DigestAuthorization::refused()
{
    ChallengeMemory::shared().forget(camera_);
    return std::nullopt;
}

void DigestAuthorization::dropEarlyBasic(QNetworkRequest& request) const
{
    if (!options_.basicBeforeChallenge && authorizationScheme(request) == "basic")
        request.setRawHeader("Authorization", QByteArray());
}

bool DigestAuthorization::basicAllowed(const QUrl& url) const
{
    return options_.basicOverPlainHttp || url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

QNetworkRequest DigestAuthorization::answeredBasic(QNetworkRequest request)
{
    basicSent_ = true;
    const QByteArray credentials = (user_ + u':' + password_).toUtf8();
    request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    return request;
}
