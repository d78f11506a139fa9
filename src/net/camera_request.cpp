#include "net/camera_request.h"

#include "base/messages.h"
#include "net/certificate_trust.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace {

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int fallback = scheme == u"https" || scheme == u"wss" ? 443
                         : scheme == u"http" || scheme == u"ws" ? 80
                                                                : -1;
    return url.port(fallback);
}

} // namespace

QNetworkRequest uncachedRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    disableCache(request);
    return request;
}

void disableCache(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
}

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(a) == effectivePort(b);
}

void followRedirectsByHand(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
}

std::optional<RedirectStep> redirectStep(const QNetworkRequest& sent, const QNetworkReply& reply,
                                         int hops)
{
    const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid() || !isRedirectStatus(code.toInt()) || !reply.hasRawHeader("Location"))
        return std::nullopt;
    const QUrl location = QUrl::fromEncoded(reply.rawHeader("Location"));
    const QUrl target = sent.url().resolved(location);
    if (!target.isValid() || target.scheme().isEmpty())
        return std::nullopt;

    const QString scheme = target.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return RedirectStep{std::nullopt, Messages::redirectNotHttp()};

    // Qt's own texts for the two redirects its default policy refuses.
    if (hops >= maxRedirects)
        //: Qt's own text and context: translate it as Qt's catalogue does. Failure text over the
        //: camera's picture in the popup and on the camera's page in the settings.
        return RedirectStep{std::nullopt, QCoreApplication::translate("QHttpNetworkConnection",
                                                                      "Too many redirects")};
    const bool downgrade = sent.url().scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                           target.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
    if (downgrade)
        //: Qt's own text and context: translate it as Qt's catalogue does. Failure text over the
        //: camera's picture in the popup and on the camera's page in the settings.
        return RedirectStep{std::nullopt, QCoreApplication::translate("QHttpNetworkConnection",
                                                                      "Insecure redirect")};

    QNetworkRequest next = sent;
    if (isSameOrigin(sent.url(), target)) {
        next.setUrl(target);
    } else {
        QUrl bare = target;
        bare.setUserInfo(QString());
        next.setUrl(bare);
        next.setRawHeader("Authorization", QByteArray());
        // The certificate the user trusted is the camera's, not that of wherever it points.
        CertificateTrust::detachFrom(next);
    }
    return RedirectStep{next, {}};
}

bool isPastCeiling(const QNetworkReply& reply, qint64 ceiling)
{
    return reply.bytesAvailable() > ceiling;
}

void dropArrivedBody(QNetworkReply& reply)
{
    reply.skip(reply.bytesAvailable());
}
