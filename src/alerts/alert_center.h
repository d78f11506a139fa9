#pragma once

#include "alerts/alert_picture.h"
#include "base/delay.h"
#include "homeassistant/entity_watch.h"
#include "sources/camera_source.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CertificateTrust;
class ConnectivityEvents;
class DesktopNotifications;
class MotionEvents;
class SourceStore;

// Tells the user when a camera sees something: listens for the alerts the cameras ask for, with
// the popup open or closed, and makes a desktop notification with the camera's name, what
// happened and its newest picture; a click on it brings the camera up live.
//
// What listens follows the camera list (500 ms after it last changed): one EntityWatch per Home
// Assistant server (base address, token and trusted certificate) for the entities its cameras
// chose, one MotionEvents per camera whose ONVIF motion alerts, and nothing at all while no camera
// has alerts. Each camera alerts at most once every quietAfterAlert and not at all while the popup
// shows it; a new alert replaces the camera's last notification. With "show", the popup opens on
// the camera as the alert comes. Where no notification server answers, or it draws no actions,
// lastAlert() is what the tray shows instead.
//
// GUI thread; signals are emitted there.
class AlertCenter : public QObject
{
    Q_OBJECT

public:
    using WatchFactory = std::function<std::unique_ptr<HomeAssistant::EntityWatch>(
        const QUrl& base, const QString& token, const QStringList& entities,
        std::shared_ptr<CertificateTrust> trust)>;
    // The object is shut down (MotionEvents::shutDown), never deleted, when it is no longer wanted.
    using MotionFactory = std::function<MotionEvents*(const CameraSource& camera)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options
    {
        DesktopNotifications* notifications = nullptr; // required; outlives the center
        std::function<bool(const QUuid&)> onScreen;     // the popup shows this camera now
        std::function<void(const QUuid&)> showCamera;   // the popup opens on it, large and live
        DelayFactory delays = realDelays();
        Clock clock = std::chrono::steady_clock::now;
        // The controllers that fetch one picture of a camera for its notification.
        AlertPicture::ControllerFactory makeController;
        WatchFactory makeWatch; // real watches when empty
        MotionFactory makeMotion;
        // When connections that dropped should try again at once; none: only their back-off.
        std::shared_ptr<ConnectivityEvents> connectivity;
    };

    static constexpr std::chrono::seconds quietAfterAlert{30};
    static constexpr std::chrono::milliseconds followDelay{500};

    AlertCenter(SourceStore& store, Options options, QObject* parent = nullptr);
    ~AlertCenter() override;

    // How listening goes for one camera, for its editor.
    struct Listening
    {
        bool listening = false;          // every source it chose is listened to
        std::optional<QString> failure;  // why one cannot be
        QSet<QString> missingEntities;   // chosen entities the server removed or does not know
        bool operator==(const Listening&) const = default;
    };
    Listening listening(const QUuid& camera) const;

    struct Alert
    {
        QUuid camera;
        QString text; // "Front Door: Someone is at the door."
    };
    // The last alert, for the tray where notifications cannot bring the camera up.
    std::optional<Alert> lastAlert() const { return lastAlert_; }
    // Whether notifications reach the user and their click reaches Varno.
    bool notificationsAct() const { return notificationsAct_; }

    // Reads the cameras' tokens again (one was typed in the settings) and follows them.
    void refresh();

    // Ends every ONVIF subscription (Unsubscribe) and closes every socket: Varno is quitting. With a
    // `wait`, runs the event loop until the cameras have answered their Unsubscribe, at most that
    // long, so that they do not keep a subscription for a program that is gone.
    void shutDown(std::chrono::milliseconds wait = {});

    // What runs, for tests.
    int watchCount() const { return int(watches_.size()); }
    int motionCount() const { return int(motions_.size()); }

Q_SIGNALS:
    // listening() of some camera changed.
    void listeningChanged();
    // lastAlert() or notificationsAct() changed.
    void lastAlertChanged();

private:
    struct Watch;
    struct CameraState;

    void scheduleFollow();
    void follow();
    void followMotion(const QList<CameraSource>& cameras);
    void readTokens(const QList<CameraSource>& cameras);
    void groupWatches();
    void alert(const QUuid& camera, const QString& what);
    void notify(const QUuid& camera, const QString& what, const QImage& picture);
    void actionInvoked(uint id, const QString& action);
    std::optional<CameraSource> camera(const QUuid& id) const;

    SourceStore& store_;
    Options options_;
    std::unique_ptr<PendingDelay> followWait_;
    bool shutDown_ = false;

    // Tokens of the Home Assistant cameras that alert, read afresh each time the list changes.
    QHash<QUuid, std::optional<QString>> tokens_;
    QHash<QUuid, QString> tokenFailures_; // the keyring did not answer, or no token is stored
    int tokenReadsPending_ = 0;
    int tokenRound_ = 0;

    std::map<QString, std::unique_ptr<Watch>> watches_; // by server, token and certificate
    std::map<QUuid, QPointer<MotionEvents>> motions_;
    QHash<QUuid, CameraSource> motionCameras_; // as each MotionEvents was made for
    QHash<QUuid, CameraState> states_;
    QHash<uint, QUuid> notifications_; // notification id → camera
    std::optional<Alert> lastAlert_;
    bool notificationsAct_ = true;
};
