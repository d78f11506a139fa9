#include "homeassistant/session.h"

#include "homeassistant/home_assistant.h"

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

} // namespace HomeAssistant::detail
