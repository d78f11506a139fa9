#include "homeassistant/session.h"

#include "frames/camera_request.h"
#include "frames/certificate_trust.h"
#include "homeassistant/home_assistant.h"
#include "sources/text_cleanup.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

namespace HomeAssistant::detail {

namespace {
const QString sessionName = QStringLiteral("varno.homeassistant.session");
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

QNetworkRequest plainRequest(const QUrl& url, std::shared_ptr<CertificateTrust> trust)
{
    QNetworkRequest request = uncachedRequest(url);
    if (trust)
        CertificateTrust::attachTo(request, std::move(trust));
    return request;
}

QNetworkRequest authorizedRequest(const QUrl& url, const QString& token,
                                  std::shared_ptr<CertificateTrust> trust)
{
    QNetworkRequest request = plainRequest(url, std::move(trust));
    request.setRawHeader("Authorization", "Bearer " + withoutControlCharacters(token).toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

} // namespace HomeAssistant::detail
