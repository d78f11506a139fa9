#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The desktop's notifications: a summary, a body and a picture, with a default action (a click)
// and a "Show Camera" button. The desktop's own settings ("do not disturb") are its to honour.
//
// GUI thread; signals are emitted there.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    struct Notification
    {
        QString summary;
        QString body;
        QImage picture;    // none: without a picture
        uint replaces = 0; // the notification this one takes the place of; 0: none
    };

    // What the server answered: the notification's id, or none when no notification server
    // answered (there is none on this desktop, or it failed).
    using Shown = std::function<void(std::optional<uint> id)>;
    // Calls `shown` later, on this thread, never inside the call.
    virtual void show(const Notification& notification, Shown shown) = 0;

    // Whether a click on a notification can reach Varno: the server draws actions. Unknown until
    // the server answered once; then false where it has none.
    virtual bool takesActions() const = 0;

    static inline const QString defaultAction = QStringLiteral("default");
    static inline const QString showCameraAction = QStringLiteral("show-camera");

Q_SIGNALS:
    // The user clicked the notification (defaultAction) or one of its buttons.
    void actionInvoked(uint id, const QString& action);
    // The notification went away (expired, dismissed, or replaced).
    void closed(uint id);
};

// The freedesktop notification service on the session bus.
std::unique_ptr<DesktopNotifications> makeDesktopNotifications(QObject* parent = nullptr);
