#include "platform/desktop_notifications.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// The "image-data" hint, (iiibiiay): the pixels themselves, never a file another user could read.
struct ImageData
{
    QImage image; // Format_RGB888
};

// Rows packed without QImage's padding to 32-bit words: dunst, like other servers that hand the
// pixels to GdkPixbuf, refuses data that is not exactly (height - 1) * rowstride + width * 3 bytes
// long, which a padded last row is not (a portrait doorbell picture 270 pixels wide).
QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& data)
{
    const QImage& image = data.image;
    const int rowBytes = image.width() * 3;
    QByteArray pixels;
    pixels.reserve(qsizetype(rowBytes) * image.height());
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    argument.beginStructure();
    argument << image.width() << image.height() << rowBytes << false << 8 << 3 << pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData&)
{
    return argument; // never read back
}

} // namespace

Q_DECLARE_METATYPE(ImageData)

namespace {

class FreedesktopNotifications final : public DesktopNotifications
{
    Q_OBJECT

public:
    explicit FreedesktopNotifications(QObject* parent) : DesktopNotifications(parent)
    {
        qDBusRegisterMetaType<ImageData>();
        // Signals are matched to the sender that owns the service's name, so no other program on
        // the bus can click a notification in the server's name.
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint, uint)));
    }

    void show(const Notification& notification, Shown shown) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            QTimer::singleShot(0, this, [shown = std::move(shown)] { shown(std::nullopt); });
            return;
        }
        askCapabilities(bus);
        QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("varno")},
                          {QStringLiteral("category"), QStringLiteral("device")}};
        if (!notification.picture.isNull())
            hints.insert(QStringLiteral("image-data"),
                         QVariant::fromValue(ImageData{
                             notification.picture.convertToFormat(QImage::Format_RGB888)}));
        //: Button of the desktop notification of an alert: opens the popup on that camera.
        const QString showCamera = tr("Show Camera");
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
        call << QStringLiteral("Varno") << notification.replaces << QStringLiteral("varno")
             << notification.summary << notification.body
             << QStringList{defaultAction, showCamera, showCameraAction, showCamera} << hints
             << -1;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [shown = std::move(shown)](QDBusPendingCallWatcher* watcher) {
                    watcher->deleteLater();
                    const QDBusPendingReply<uint> reply = *watcher;
                    shown(reply.isValid() ? std::optional<uint>(reply.value()) : std::nullopt);
                });
    }

    bool takesActions() const override { return takesActions_; }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action) { Q_EMIT actionInvoked(id, action); }
    void onNotificationClosed(uint id, uint) { Q_EMIT closed(id); }

private:
    // Once: a server that draws no actions cannot bring the camera up on a click.
    void askCapabilities(QDBusConnection& bus)
    {
        if (capabilitiesAsked_)
            return;
        capabilitiesAsked_ = true;
        auto* watcher = new QDBusPendingCallWatcher(
            bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface,
                                                         QStringLiteral("GetCapabilities"))),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* watcher) {
                    watcher->deleteLater();
                    const QDBusPendingReply<QStringList> reply = *watcher;
                    if (reply.isValid())
                        takesActions_ = reply.value().contains(QStringLiteral("actions"));
                    else
                        capabilitiesAsked_ = false; // no server yet: ask the next time
                });
    }

    bool capabilitiesAsked_ = false;
    bool takesActions_ = true; // until the server says otherwise
};

} // namespace

std::unique_ptr<DesktopNotifications> makeDesktopNotifications(QObject* parent)
{
    return std::make_unique<FreedesktopNotifications>(parent);
}

#include "desktop_notifications.moc"
