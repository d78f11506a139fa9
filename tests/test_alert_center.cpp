#include "alerts/alert_center.h"
#include "platform/desktop_notifications.h"
#include "sources/source_store.h"
#include "support/fake_home_assistant.h"
#include "support/fake_notification_server.h"
#include "support/fake_onvif_device.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString doorbell = QStringLiteral("event.front_door_doorbell");
const QString motion = QStringLiteral("binary_sensor.front_door_motion");

QJsonObject state(const QString& entity, const QString& value, const QString& name,
                  const QString& deviceClass = {})
{
    QJsonObject attributes{{QStringLiteral("friendly_name"), name}};
    if (!deviceClass.isEmpty())
        attributes.insert(QStringLiteral("device_class"), deviceClass);
    return {{QStringLiteral("entity_id"), entity},
            {QStringLiteral("state"), value},
            {QStringLiteral("attributes"), attributes}};
}

QString timeStamp(int second)
{
    return QStringLiteral("2027-01-03T09:00:%1.000+00:00").arg(second, 2, 10, QLatin1Char('0'));
}

} // namespace

// The alerts of Home Assistant cameras from the fake server's WebSocket to a notification server
// on the test session's bus, with the quiet time and the waits on a hand-driven clock.
class TestAlertCenter : public QObject
{
    Q_OBJECT

private:
    FakeHomeAssistant server_;
    std::unique_ptr<FakeNotificationServer> notifications_;
    std::unique_ptr<DesktopNotifications> client_;
    std::shared_ptr<MemoryTokenBackend> keychain_;
    QTemporaryDir dir_;
    std::unique_ptr<SourceStore> store_;
    ManualDelays delays_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
    QList<QUuid> shown_;
    QSet<QUuid> onScreen_;
    std::unique_ptr<AlertCenter> center_;

    CameraSource frontDoor(QStringList entities, bool show = false) const
    {
        CameraSource camera;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Front Door");
        camera.kind = SourceKind::homeassistant;
        camera.url = server_.baseURL().toString();
        camera.entity = QStringLiteral("camera.front_door");
        camera.alerts = CameraAlerts{std::move(entities), false, show, {}};
        return camera;
    }

    void startCenter(const QList<CameraSource>& cameras, const QString& token = {})
    {
        for (const CameraSource& camera : cameras)
            keychain_->seed(canonicalUuid(camera.id), token.isEmpty() ? server_.token() : token);
        store_->setSources(cameras);
        AlertCenter::Options options;
        options.notifications = client_.get();
        options.onScreen = [this](const QUuid& id) { return onScreen_.contains(id); };
        options.showCamera = [this](const QUuid& id) { shown_.append(id); };
        options.delays = delays_.factory();
        options.clock = [this] { return now_; };
        center_ = std::make_unique<AlertCenter>(*store_, std::move(options));
    }

    // Waits until the server's subscription stands and its first event has been taken in.
    bool listening(const QUuid& camera)
    {
        return QTest::qWaitFor([&] { return center_->listening(camera).listening; }, 5000);
    }

    // Fires the list's follow pause (and nothing else) so that a change of the list takes effect.
    void follow()
    {
        QVERIFY(delays_.fireNext(AlertCenter::followDelay));
    }

    qsizetype notified() const { return notifications_->notifications().size(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(server_.listen());
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        server_.setStates({
            state(QStringLiteral("camera.front_door"), QStringLiteral("idle"),
                  QStringLiteral("Front Door")),
            state(doorbell, QStringLiteral("unknown"), QStringLiteral("Doorbell"),
                  QStringLiteral("doorbell")),
            state(motion, QStringLiteral("off"), QStringLiteral("Front door motion"),
                  QStringLiteral("motion")),
        });
        notifications_ = std::make_unique<FakeNotificationServer>();
        QVERIFY(notifications_->start());
        client_ = makeDesktopNotifications();
        keychain_ = MemoryTokenBackend::install();
        store_ = std::make_unique<SourceStore>(std::make_unique<QSettings>(
            dir_.filePath(QStringLiteral("Varno.conf")), QSettings::IniFormat));
        delays_ = ManualDelays();
        shown_.clear();
        onScreen_.clear();
    }

    void cleanup()
    {
        center_.reset();
        client_.reset();
        notifications_.reset();
        store_.reset();
        QTRY_COMPARE(server_.openWebSockets(), 0);
    }

    // A doorbell press: one notification with the camera's name, what happened and its picture;
    // its click brings the camera up.
    void doorbellNotifiesWithThePicture()
    {
        const CameraSource camera = frontDoor({doorbell});
        startCenter({camera});
        QVERIFY(listening(camera.id));
        QCOMPARE(notified(), 0); // the present states never alert

        server_.setEntityState(doorbell, timeStamp(1));
        QTRY_COMPARE(notified(), 1);
        const FakeNotificationServer::Notification n = notifications_->notifications().first();
        QCOMPARE(n.appName, QStringLiteral("Varno"));
        QCOMPARE(n.summary, QStringLiteral("Front Door"));
        QCOMPARE(n.body, QStringLiteral("Someone is at the door."));
        QCOMPARE(n.replaces, 0u);
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("varno"));
        QCOMPARE(n.hints.value(QStringLiteral("category")).toString(), QStringLiteral("device"));
        QCOMPARE(n.actions, (QStringList{"default", "Show Camera", "show-camera", "Show Camera"}));
        // The camera's picture as the server's snapshot gave it, no larger than 360 points.
        QVERIFY(!n.picture.isNull());
        QVERIFY(n.picture.width() <= 360 && n.picture.height() <= 360);
        const QImage expected =
            QImage::fromData(FakeHomeAssistant::picture(0)).scaled(n.picture.size());
        QCOMPARE(n.picture.pixelColor(n.picture.width() / 2, n.picture.height() / 2).name(),
                 expected.pixelColor(expected.width() / 2, expected.height() / 2).name());
        QVERIFY(shown_.isEmpty());

        notifications_->invoke(n.id, QStringLiteral("default"));
        QTRY_COMPARE(shown_, QList{camera.id});
        notifications_->invoke(n.id, QStringLiteral("show-camera"));
        QTRY_COMPARE(shown_, (QList{camera.id, camera.id}));
    }

    // A camera alerts at most once in 30 s and not while the popup shows it; the next alert
    // replaces its notification.
    void quietTimeAndOnScreen()
    {
        const CameraSource camera = frontDoor({doorbell});
        startCenter({camera});
        QVERIFY(listening(camera.id));
        server_.setEntityState(doorbell, timeStamp(1));
        QTRY_COMPARE(notified(), 1);
        now_ += 5s;
        server_.setEntityState(doorbell, timeStamp(6));
        QTest::qWait(300);
        QCOMPARE(notified(), 1);

        now_ += 30s;
        onScreen_.insert(camera.id);
        server_.setEntityState(doorbell, timeStamp(36));
        QTest::qWait(300);
        QCOMPARE(notified(), 1);

        onScreen_.clear();
        server_.setEntityState(doorbell, timeStamp(37));
        QTRY_COMPARE(notified(), 2);
        QCOMPARE(notifications_->notifications().last().replaces,
                 notifications_->notifications().first().id);
    }

    // A motion sensor alerts when it turns on, not while it stays on.
    void sensorAlertsWhenItTurnsOn()
    {
        const CameraSource camera = frontDoor({motion});
        startCenter({camera});
        QVERIFY(listening(camera.id));
        server_.setEntityState(motion, QStringLiteral("on"));
        QTRY_COMPARE(notified(), 1);
        QCOMPARE(notifications_->notifications().first().body, QStringLiteral("Motion"));
        now_ += 60s;
        server_.setEntityState(motion, QStringLiteral("on"),
                               QJsonObject{{QStringLiteral("friendly_name"),
                                            QStringLiteral("Front door motion")},
                                           {QStringLiteral("device_class"), QStringLiteral("motion")},
                                           {QStringLiteral("last_seen"), 3}});
        QTest::qWait(300);
        QCOMPARE(notified(), 1);
        server_.setEntityState(motion, QStringLiteral("off"));
        server_.setEntityState(motion, QStringLiteral("on"));
        QTRY_COMPARE(notified(), 2);
    }

    // With "Show the camera at once" the popup comes up with the notification.
    void showAtOnce()
    {
        const CameraSource camera = frontDoor({doorbell}, true);
        startCenter({camera});
        QVERIFY(listening(camera.id));
        server_.setEntityState(doorbell, timeStamp(1));
        QTRY_COMPARE(shown_, QList{camera.id});
        QTRY_COMPARE(notified(), 1);
    }

    // The server drops the connection: after the back-off it is made again and the next press
    // still alerts.
    void droppedConnectionIsMadeAgain()
    {
        const CameraSource camera = frontDoor({doorbell});
        startCenter({camera});
        QVERIFY(listening(camera.id));
        server_.dropWebSockets();
        QTRY_VERIFY(!center_->listening(camera.id).listening);
        QTRY_VERIFY(delays_.requested().contains(2s));
        QVERIFY(delays_.fireNext(2s));
        QVERIFY(listening(camera.id));
        QCOMPARE(server_.subscriptionCount(), 1);
        server_.setEntityState(doorbell, timeStamp(9));
        QTRY_COMPARE(notified(), 1);
    }

    // Nothing listens while no camera has alerts; choosing some connects, one socket per server
    // and token, and choosing none closes it again.
    void listensOnlyForAlerts()
    {
        CameraSource camera = frontDoor({});
        camera.alerts.reset();
        CameraSource porch = frontDoor({});
        porch.name = QStringLiteral("Porch");
        porch.alerts.reset();
        const int before = server_.webSocketConnections();
        startCenter({camera, porch});
        QTest::qWait(200);
        QCOMPARE(server_.webSocketConnections(), before);
        QCOMPARE(center_->watchCount(), 0);

        camera.alerts = CameraAlerts{{doorbell}, false, false, {}};
        porch.alerts = CameraAlerts{{motion}, false, false, {}};
        store_->setSources({camera, porch});
        follow();
        QVERIFY(listening(camera.id));
        QVERIFY(listening(porch.id));
        QCOMPARE(center_->watchCount(), 1);
        QCOMPARE(server_.openWebSockets(), 1);

        camera.alerts.reset();
        porch.alerts = CameraAlerts{};
        store_->setSources({camera, porch});
        follow();
        QTRY_COMPARE(server_.openWebSockets(), 0);
        QCOMPARE(center_->watchCount(), 0);
    }

    // Why a camera cannot be listened to is told for its editor.
    void refusedTokenIsTold()
    {
        const CameraSource camera = frontDoor({doorbell});
        startCenter({camera}, QStringLiteral("wrong"));
        QTRY_COMPARE(center_->listening(camera.id).failure,
                     std::optional<QString>(QStringLiteral("Home Assistant refused the token.")));
        QVERIFY(!center_->listening(camera.id).listening);
    }

    // A camera added from the network alerts on its own motion; turning the alert off ends the
    // subscription, and nothing is asked of a camera that has no alerts.
    void cameraMotion()
    {
        FakeOnvifDevice device({});
        CameraSource camera;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Gate");
        camera.kind = SourceKind::ffmpeg;
        // No stream answers there: the notification goes without a picture.
        camera.url = QStringLiteral("rtsp://admin:s3cret@127.0.0.1:9/main");
        camera.onvif = OnvifLink{device.deviceService().toString(), QStringLiteral("main"), false};
        startCenter({camera});
        QTest::qWait(200);
        QVERIFY(device.operationNames().isEmpty());
        QCOMPARE(center_->motionCount(), 0);

        camera.alerts = CameraAlerts{{}, true, false, {}};
        store_->setSources({camera});
        follow();
        QTRY_VERIFY(center_->listening(camera.id).listening);
        QTRY_COMPARE(device.heldPulls(), 1);
        device.sendMotion(true);
        QTRY_COMPARE(notified(), 1);
        QCOMPARE(notifications_->notifications().first().summary, QStringLiteral("Gate"));
        QCOMPARE(notifications_->notifications().first().body, QStringLiteral("Motion"));

        // A subscription the camera dropped is made again, and motion still comes through.
        now_ += 60s;
        device.sendMotion(false);
        device.expireSubscriptions();
        QTRY_COMPARE(device.liveSubscriptions(), 1);
        QTRY_COMPARE(device.heldPulls(), 1);
        device.sendMotion(true);
        QTRY_COMPARE(notified(), 2);

        camera.alerts.reset();
        store_->setSources({camera});
        follow();
        QTRY_COMPARE(device.unsubscribed(), 1);
        QCOMPARE(center_->motionCount(), 0);
        QCOMPARE(device.liveSubscriptions(), 0);
    }

    // Without a notification server the tray is told the last alert instead.
    void withoutANotificationServer()
    {
        notifications_.reset();
        const CameraSource camera = frontDoor({doorbell});
        startCenter({camera});
        QVERIFY(listening(camera.id));
        QSignalSpy told(center_.get(), &AlertCenter::lastAlertChanged);
        server_.setEntityState(doorbell, timeStamp(1));
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(!center_->notificationsAct());
        QCOMPARE(center_->lastAlert()->camera, camera.id);
        QCOMPARE(center_->lastAlert()->text, QStringLiteral("Front Door: Someone is at the door."));
    }
};

VARNO_TEST_MAIN(TestAlertCenter)
#include "test_alert_center.moc"
