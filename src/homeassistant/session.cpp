#include "homeassistant/session.h"

#include "homeassistant/home_assistant.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

namespace HomeAssistant::detail {

namespace {
const QString sessionName = QStringLiteral("varno.homeassistant.session");

// A token never legitimately holds control characters; dropping them keeps a pasted token from
// adding header lines to the request.
QByteArray headerSafe(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.removeIf([](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
    return bytes;
}
} // namespace

QNetworkAccessManager& session()
{
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT(app && QThread::currentThread() == app->thread());
    auto* manager = app->findChild<QNetworkAccessManager*>(sessionName, Qt::FindDirectChildrenOnly);
    if (!manager) {
        manager = new QNetworkAccessManager(app);
        manager->setObjectName(sessionName);
        manager->setTransferTimeout(int(transferTimeout.count()));
        manager->setCache(nullptr);
    }
    return *manager;
}

QNetworkRequest plainRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

QNetworkRequest authorizedRequest(const QUrl& url, const QString& token)
{
    QNetworkRequest request = plainRequest(url);
    request.setRawHeader("Authorization", "Bearer " + headerSafe(token));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

} // namespace HomeAssistant::detail
