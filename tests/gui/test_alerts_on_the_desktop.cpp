#include "sources/camera_source.h"
#include "sources/keychain.h"
#include "support/desktop_tools.h"
#include "support/fake_home_assistant.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QColor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

using namespace DesktopTools;

namespace {

const QString cameraEntity = QStringLiteral("camera.front_door");
const QString doorbell = QStringLiteral("event.front_door_doorbell");
const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

// Where dunst puts its notifications: clear of trayer at the top edge and of the popup below the
// icon in the middle. A left click runs the notification's default action, as on many desktops.
const char dunstConfig[] = R"([global]
    monitor = 0
    follow = none
    width = 420
    height = 300
    origin = top-left
    offset = 80x400
    notification_limit = 0
    font = Monospace 10
    format = "<b>%s</b>\n%b"
    icon_position = left
    min_icon_size = 32
    max_icon_size = 128
    frame_width = 2
    frame_color = "#aaaaaa"
    idle_threshold = 0
    show_age_threshold = -1
    sticky_history = no
    history_length = 0
    title = Dunst
    class = Dunst
    mouse_left_click = do_action, close_current
    mouse_middle_click = close_current
    mouse_right_click = close_all
[urgency_low]
    background = "#285577"
    foreground = "#ffffff"
    timeout = 600
[urgency_normal]
    background = "#285577"
    foreground = "#ffffff"
    timeout = 600
[urgency_critical]
    background = "#285577"
    foreground = "#ffffff"
    timeout = 600
)";

QJsonObject state(const QString& entity, const QString& value, const QJsonObject& attributes)
{
    return {{QStringLiteral("entity_id"), entity},
            {QStringLiteral("state"), value},
            {QStringLiteral("attributes"), attributes}};
}

// As Home Assistant writes an event entity's state: the moment it last fired.
QString homeAssistantTimeStamp(const QDateTime& moment)
{
    return moment.toOffsetFromUtc(0).toString(Qt::ISODateWithMs);
}

// What a doorbell's camera sends: a portrait picture (3:4), whose rows of RGB pixels are no
// whole number of 32-bit words wide.
const QColor snapshotColour(240, 150, 20);
QByteArray portraitSnapshot()
{
    QImage image(270, 360, QImage::Format_RGB32);
    image.fill(snapshotColour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return jpeg;
}

// The flat colour of the fake's picture `index`, away from its white square.
QColor pictureColour(int index)
{
    return QImage::fromData(FakeHomeAssistant::picture(index), "JPG").pixelColor(2, 2);
}

// How many pixels of `image` are within a JPEG's and a scaler's wobble of `colour`.
qint64 pixelsNear(const QImage& image, const QColor& colour)
{
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

bool inCI()
{
    return qgetenv("CI") == "true";
}

} // namespace

// A doorbell of Home Assistant rings while Varno runs with its popup closed: a real notification
// daemon (dunst) on the test session's X display shows Varno's notification with the camera's
// picture, and a click on it brings the popup up on the camera, live. Varno is the real program,
// trayer its tray and xdotool the user's hand; every wait polls with a generous limit.
class TestAlertsOnTheDesktop : public QObject
{
    Q_OBJECT

private:
    struct Window
    {
        QString id;
        QRect geometry;
    };

    QTemporaryDir scratch_;
    FakeHomeAssistant server_;
    std::unique_ptr<QProcess> tray_;
    std::unique_ptr<QProcess> dunst_;
    std::unique_ptr<QProcess> varno_;

    QString configFolder() const { return scratch_.filePath(QStringLiteral("config")); }

    static QList<Window> visibleWindows(const QStringList& criteria)
    {
        QList<Window> result;
        const QByteArray ids = xdotool(
            QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + criteria);
        for (const QByteArray& id : ids.split('\n')) {
            if (id.isEmpty())
                continue;
            if (const auto geometry = geometryOf(QString::fromLatin1(id)))
                result.append({QString::fromLatin1(id), *geometry});
        }
        return result;
    }

    static std::optional<Window> trayIcon()
    {
        for (const Window& window :
             visibleWindows({QStringLiteral("--classname"), QStringLiteral("^varno$")})) {
            if (window.geometry.width() <= 64 && window.geometry.height() <= 64)
                return window;
        }
        return std::nullopt;
    }

    static std::optional<Window> popup()
    {
        for (const Window& window :
             visibleWindows({QStringLiteral("--name"), QStringLiteral("^Varno$")})) {
            if (window.geometry.width() >= 300)
                return window;
        }
        return std::nullopt;
    }

    static std::optional<Window> notification()
    {
        const QList<Window> found =
            visibleWindows({QStringLiteral("--class"), QStringLiteral("^Dunst$")});
        return found.isEmpty() ? std::nullopt : std::optional(found.first());
    }

    // The whole screen into $VARNO_SCREENSHOTS/<name>.png, when that names a folder.
    static void saveScreenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("VARNO_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        QFile::remove(file);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        QVERIFY2(QFile::exists(file), qPrintable(QStringLiteral("no screenshot in ") + file));
    }

    // A desktop program the test cannot do without: where it is missing the test is skipped on
    // a developer's machine and fails on CI, which installs everything.
    static bool haveProgram(const QString& program)
    {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }


    // Waits until our dunst, and no other server, owns the notification service's name.
    void startDunst()
    {
        const QString file = scratch_.filePath(QStringLiteral("dunstrc"));
        QFile config(file);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(dunstConfig);
        config.close();

        dunst_ = std::make_unique<QProcess>();
        dunst_->setProcessChannelMode(QProcess::ForwardedChannels);
        dunst_->start(QStringLiteral("dunst"), {QStringLiteral("-config"), file});
        QVERIFY(dunst_->waitForStarted());
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY2(bus, "no session bus: run under scripts/test-session");
        QVERIFY(eventually([&] {
            return dunst_->state() != QProcess::Running ||
                   bus->isServiceRegistered(notificationService).value();
        }));
        QVERIFY2(dunst_->state() == QProcess::Running,
                 "dunst ended: does another notification server run?");
        QCOMPARE(qint64(bus->servicePid(notificationService).value()), dunst_->processId());
    }

    // One Home Assistant camera, "Front Door", whose doorbell alerts; its token in the keyring.
    void writeSettings()
    {
        CameraSource camera;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Front Door");
        camera.kind = SourceKind::homeassistant;
        camera.url = server_.baseURL().toString();
        camera.entity = cameraEntity;
        camera.alerts = CameraAlerts{{doorbell}, false, false, {}};
        QSettings settings(QDir(configFolder()).filePath(QStringLiteral("Varno/Varno.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("sources"), CameraSource::encodeList({camera}));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        QVERIFY(Keychain::set(server_.token(), canonicalUuid(camera.id)));
    }

    void startVarno()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Qt's AT-SPI bridge otherwise waits for a screen reader to say it is running.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        varno_ = std::make_unique<QProcess>();
        varno_->setProcessEnvironment(env);
        varno_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        varno_->start(QStringLiteral(VARNO_BINARY_PATH), QStringList());
        QVERIFY(varno_->waitForStarted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!haveProgram(QStringLiteral("dunst"))) {
            if (!inCI())
                QSKIP("dunst is not installed.");
            QFAIL("dunst is missing");
        }
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
                 "No X display: run under scripts/test-session.");
        for (const QString& program :
             {QStringLiteral("trayer"), QStringLiteral("xdotool"), QStringLiteral("import")})
            QVERIFY2(haveProgram(program), qPrintable(program + QStringLiteral(" is missing")));
        QVERIFY(scratch_.isValid());

        server_.setStates({
            state(cameraEntity, QStringLiteral("idle"),
                  {{QStringLiteral("friendly_name"), QStringLiteral("Front Door")}}),
            state(doorbell, QStringLiteral("unknown"),
                  {{QStringLiteral("friendly_name"), QStringLiteral("Front Door Doorbell")},
                   {QStringLiteral("device_class"), QStringLiteral("doorbell")},
                   {QStringLiteral("event_types"), QJsonArray{QStringLiteral("ring")}}}),
        });
        server_.setSnapshot(portraitSnapshot());
        // A camera without Home Assistant's stream integration: the popup shows the MJPEG proxy.
        server_.setStreamError(QStringLiteral("start_stream_failed"),
                               cameraEntity +
                                   QStringLiteral(" does not support play stream service"));
        QVERIFY(server_.listen());

        tray_ = DesktopTools::startTray();
        QVERIFY2(tray_, "trayer did not start, or ended: is another tray running?");
        startDunst();
        writeSettings();
        startVarno();
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void doorbellNotificationBringsUpTheCamera()
    {
        // In the tray, not in the window of a desktop without one; its popup closed.
        QVERIFY(eventually([&] { return trayIcon().has_value(); }));
        QVERIFY(!popup());
        QTRY_VERIFY_WITH_TIMEOUT(server_.subscriptionCount() == 1, patience);
        QVERIFY(!notification());

        server_.setEntityState(doorbell, homeAssistantTimeStamp(QDateTime::currentDateTimeUtc()));

        // The camera's snapshot (128 pixels high at most there) shows beside the text.
        std::optional<Window> shown;
        QVERIFY(eventually([&] { return (shown = notification()).has_value(); }));
        QVERIFY(eventually([&] {
            shown = notification();
            return shown && pixelsNear(grab(shown->geometry), snapshotColour) >= 48 * 64;
        }));
        saveScreenshot(QStringLiteral("notification"));

        const QPoint centre = shown->geometry.center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});

        std::optional<Window> opened;
        QVERIFY(eventually([&] { return (opened = popup()).has_value(); }));
        // Live: one grab after another shows the MJPEG proxy's pictures, each of another colour
        // than the last and than the snapshot.
        QList<QColor> colours;
        for (int i = 0; i < 4; ++i)
            colours.append(pictureColour(i));
        QSet<int> seen;
        QVERIFY(eventually([&] {
            if (!(opened = popup()))
                return false;
            const QImage image = grab(opened->geometry);
            const qint64 share = qint64(image.width()) * image.height() / 10;
            for (int i = 0; i < colours.size(); ++i) {
                if (share > 0 && pixelsNear(image, colours[i]) >= share)
                    seen.insert(i);
            }
            return seen.size() >= 3;
        }));
        QVERIFY(eventually([&] { return !notification(); }));
        saveScreenshot(QStringLiteral("popup"));
    }

    void cleanupTestCase()
    {
        if (varno_ && varno_->state() != QProcess::NotRunning) {
            varno_->terminate();
            QVERIFY(varno_->waitForFinished(patience));
            QCOMPARE(varno_->exitStatus(), QProcess::NormalExit);
            QCOMPARE(varno_->exitCode(), 0);
        }
        for (QProcess* helper : {dunst_.get(), tray_.get()}) {
            if (helper) {
                helper->terminate();
                helper->waitForFinished(patience);
            }
        }
    }
};

VARNO_TEST_GUILESS_MAIN(TestAlertsOnTheDesktop)
#include "test_alerts_on_the_desktop.moc"
