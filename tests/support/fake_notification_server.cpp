#include "support/fake_notification_server.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString connectionName = QStringLiteral("fake-notification-server");

// A connection of its own, as a server in another process has: the client's calls and the
// server's signals then cross the bus as they do on a desktop.
QDBusConnection serverBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
}

// (iiibiiay) as the specification defines "image-data".
QImage imageFrom(const QDBusArgument& argument)
{
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    argument.endStructure();
    if (width <= 0 || height <= 0 || bits != 8 || (channels != 3 && channels != 4) ||
        bytes.size() < qsizetype(stride) * (height - 1) + width * channels)
        return {};
    const QImage view(reinterpret_cast<const uchar*>(bytes.constData()), width, height, stride,
                      channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return view.copy();
}

} // namespace

FakeNotificationServer::FakeNotificationServer(QObject* parent) : QObject(parent) {}

FakeNotificationServer::~FakeNotificationServer()
{
    if (!registered_)
        return;
    QDBusConnection bus = serverBus();
    bus.unregisterObject(path);
    bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(connectionName);
}

bool FakeNotificationServer::start()
{
    QDBusConnection bus = serverBus();
    if (!bus.registerObject(path, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    registered_ = bus.registerService(service);
    return registered_;
}

void FakeNotificationServer::invoke(uint id, const QString& action)
{
    Q_EMIT ActionInvoked(id, action);
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId,
                                    const QString& appIcon, const QString& summary,
                                    const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    Notification notification;
    notification.id = replacesId != 0 ? replacesId : ++lastId_;
    notification.appName = appName;
    notification.replaces = replacesId;
    notification.appIcon = appIcon;
    notification.summary = summary;
    notification.body = body;
    notification.actions = actions;
    notification.hints = hints;
    notification.expireTimeout = expireTimeout;
    const QVariant image = notification.hints.take(QStringLiteral("image-data"));
    if (image.canConvert<QDBusArgument>())
        notification.picture = imageFrom(image.value<QDBusArgument>());
    notifications_.append(notification);
    Q_EMIT notified();
    return notification.id;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return capabilities_;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    Q_EMIT NotificationClosed(id, 3);
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion)
{
    vendor = QStringLiteral("Varno tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}
