#pragma once

#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A notification server for tests: org.freedesktop.Notifications on the session bus of the test
// session, written from the Desktop Notifications Specification. It records every Notify (the
// picture of "image-data" turned back into a QImage) and lets a test click a notification
// (ActionInvoked) or close it. Lives on the test's thread.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        uint id = 0;
        QString appName;
        uint replaces = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints; // "image-data" is left out: see picture
        QImage picture;    // from "image-data"; null when none came
        int expireTimeout = 0;
    };

    explicit FakeNotificationServer(QObject* parent = nullptr);
    ~FakeNotificationServer() override;

    // Takes the service's name; false when another server holds it.
    bool start();
    void setCapabilities(QStringList capabilities) { capabilities_ = std::move(capabilities); }

    const QList<Notification>& notifications() const { return notifications_; }
    // As the user's click does.
    void invoke(uint id, const QString& action);

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
    // Not on the bus: for tests to wait on.
    void notified();

private:
    QStringList capabilities_{QStringLiteral("actions"), QStringLiteral("body"),
                              QStringLiteral("body-images")};
    QList<Notification> notifications_;
    uint lastId_ = 0;
    bool registered_ = false;
};
