#include "sources/camera_source.h"
#include "support/desktop_tools.h"
#include "support/test_main.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace DesktopTools;

// The real program in a headless sway session (tests/wayland/sway_session.sh): swaybar is the
// StatusNotifierItem host, varno-testcam the camera, grim the eye and wtype the keyboard. The test
// talks to the tray item over D-Bus as swaybar does on a click (a pointer injected into headless
// sway does not reach the bar), and reads the windows from sway's tree. Every wait polls with a
// generous limit.

class TestWaylandEndToEnd : public QObject
{
    Q_OBJECT

private:
    // A window of the program in sway's tree.
    struct SwayWindow
    {
        QRect rect;       // on screen, with the borders sway draws
        QRect content;    // the program's own surface, inside `rect`
        int titleBar = 0; // height of the title bar sway draws
        bool floating = false;
        QString border;
        QString name;
    };

    QTemporaryDir config_;
    std::unique_ptr<QProcess> camera_;
    std::unique_ptr<QProcess> varno_;

    static QRect rectOf(const QJsonValue& value)
    {
        const QJsonObject rect = value.toObject();
        return {rect[u"x"].toInt(), rect[u"y"].toInt(), rect[u"width"].toInt(),
                rect[u"height"].toInt()};
    }

    static void collect(const QJsonObject& node, qint64 pid, QList<SwayWindow>& into)
    {
        if (node[u"pid"].toInteger() == pid) {
            SwayWindow window;
            window.rect = rectOf(node[u"rect"]);
            window.content = rectOf(node[u"window_rect"]).translated(window.rect.topLeft());
            window.titleBar = rectOf(node[u"deco_rect"]).height();
            window.floating = node[u"type"].toString() == u"floating_con";
            window.border = node[u"border"].toString();
            window.name = node[u"name"].toString();
            into.append(window);
        }
        for (const char16_t* children : {u"nodes", u"floating_nodes"}) {
            for (const QJsonValue child : node[children].toArray())
                collect(child.toObject(), pid, into);
        }
    }

    // The windows of the running program that sway manages (X11 popups and menus bypass it).
    QList<SwayWindow> windows() const
    {
        QList<SwayWindow> result;
        const QJsonDocument tree = QJsonDocument::fromJson(
            run(QStringLiteral("swaymsg"),
                {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")}));
        collect(tree.object(), varno_->processId(), result);
        return result;
    }

    std::optional<SwayWindow> popup() const
    {
        for (const SwayWindow& window : windows()) {
            if (window.content.width() >= 300)
                return window;
        }
        return std::nullopt;
    }

    // The program's tray item as "service path", from the watcher that swaybar runs.
    static std::optional<std::pair<QString, QString>> trayItem()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"),
            QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher")
            << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get);
        if (!reply.isValid())
            return std::nullopt;
        for (const QString& item : reply.value().variant().toStringList()) {
            // A bus name alone, or a bus name followed by the object's path.
            const qsizetype slash = item.indexOf(u'/');
            if (slash < 0)
                return std::pair(item, QStringLiteral("/StatusNotifierItem"));
            return std::pair(item.left(slash), item.mid(slash));
        }
        return std::nullopt;
    }

    // Calls Activate or ContextMenu on the tray item, as a host does for a left or right click.
    static bool callItem(const QString& method)
    {
        std::optional<std::pair<QString, QString>> item;
        if (!eventually([&] { return (item = trayItem()).has_value(); }))
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            item->first, item->second, QStringLiteral("org.kde.StatusNotifierItem"), method);
        call << 1800 << 10; // where a click on a bar at the top right would be
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    }

    static void pressEscape()
    {
        run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Escape")});
    }

    static QImage screenshot(const QRect& rect)
    {
        const QString area = QStringLiteral("%1,%2 %3x%4")
                                 .arg(rect.x())
                                 .arg(rect.y())
                                 .arg(rect.width())
                                 .arg(rect.height());
        return QImage::fromData(
            run(QStringLiteral("grim"), {QStringLiteral("-g"), area, QStringLiteral("-")}), "PNG");
    }

    void startVarno(const QString& platform)
    {
        stopVarno();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (platform == u"xcb")
            env.insert(QStringLiteral("DISPLAY"), xwaylandDisplay());
        // A sanitized build: Mesa's EGL leaves an allocation of a driver it has unloaded again, and
        // only a slowly unwound stack reaches the library that the leak suppressions name.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("fast_unwind_on_malloc=0"));
        varno_ = std::make_unique<QProcess>();
        varno_->setProcessEnvironment(env);
        varno_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        varno_->start(QStringLiteral(VARNO_BINARY_PATH), QStringList());
        QVERIFY(varno_->waitForStarted());
    }

    void stopVarno()
    {
        if (!varno_ || varno_->state() == QProcess::NotRunning)
            return;
        varno_->terminate();
        QVERIFY(varno_->waitForFinished(patience));
        QCOMPARE(varno_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(varno_->exitCode(), 0);
    }

    static QString xwaylandDisplay() { return qEnvironmentVariable("VARNO_XWAYLAND_DISPLAY"); }

    // The popup of the program on X, found as the X11 test finds it.
    static std::optional<QRect> xPopup()
    {
        const QByteArray ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), QStringLiteral("^Varno$")});
        for (const QByteArray& id : ids.split('\n')) {
            const std::optional<QRect> rect =
                id.isEmpty() ? std::nullopt : geometryOf(QString::fromLatin1(id));
            if (rect && rect->width() >= 300)
                return rect;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
            qEnvironmentVariableIsEmpty("SWAYSOCK"))
            QSKIP("No sway session: run under tests/wayland/sway_session.sh.");
        for (const char* tool : {"swaymsg", "grim", "wtype", "xdotool"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        }

        camera_ = std::make_unique<QProcess>();
        camera_->start(QStringLiteral(VARNO_TESTCAM_PATH), {QStringLiteral("--port"), "0"});
        QVERIFY(eventually([&] { return camera_->canReadLine(); }));
        const QList<QByteArray> urls = camera_->readLine().trimmed().split(' ');
        QCOMPARE(urls.size(), 3);
        writeOneCameraSettings(config_.path(), QString::fromLatin1(urls[1]));

        startVarno(QStringLiteral("wayland"));
    }

    // A left click: the popup floats at its own size without a title bar and shows the camera;
    // Escape closes it and no window is left.
    void activateShowsTheCamera()
    {
        QVERIFY(callItem(QStringLiteral("Activate")));
        std::optional<SwayWindow> shown;
        QVERIFY(eventually([&] { return (shown = popup()).has_value(); }));
        QVERIFY(shown->floating);
        QCOMPARE(shown->titleBar, 0);
        QVERIFY2(shown->border == u"none" || shown->border == u"csd", qPrintable(shown->border));
        QCOMPARE(shown->content, shown->rect);
        QCOMPARE(shown->content.width(), 400); // the default popover width
        QVERIFY(shown->content.height() < 400);
        QVERIFY(eventually([&] { return barColours(screenshot(shown->content)) >= 4; }));

        pressEscape();
        QVERIFY(eventually([&] { return windows().isEmpty(); }));
    }

    // A second click closes it, sooner than a double click or later.
    void activateTogglesThePopup()
    {
        QVERIFY(callItem(QStringLiteral("Activate")));
        QVERIFY(eventually([&] { return popup().has_value(); }));
        QTest::qWait(500);
        QVERIFY(callItem(QStringLiteral("Activate")));
        QVERIFY(eventually([&] { return windows().isEmpty(); }));
    }

    // Hosts that send a menu request right after "activate" for one click open the popup only.
    void menuRequestRightAfterActivateBelongsToTheClick()
    {
        QVERIFY(callItem(QStringLiteral("Activate")));
        QVERIFY(callItem(QStringLiteral("ContextMenu")));
        QVERIFY(eventually([&] { return popup().has_value(); }));
        QTest::qWait(1000);
        QCOMPARE(windows().size(), 1);
        QVERIFY(popup());

        pressEscape();
        QVERIFY(eventually([&] { return windows().isEmpty(); }));
    }

    // Another workspace takes the focus: the popup closes.
    void losingTheFocusClosesThePopup()
    {
        QVERIFY(callItem(QStringLiteral("Activate")));
        QVERIFY(eventually([&] { return popup().has_value(); }));
        run(QStringLiteral("swaymsg"), {QStringLiteral("workspace"), QStringLiteral("2")});
        QVERIFY(eventually([&] { return windows().isEmpty(); }));
        run(QStringLiteral("swaymsg"), {QStringLiteral("workspace"), QStringLiteral("1")});
    }

    // A right click opens the menu, which floats; Escape closes it again. Its "Settings…" opens
    // the settings window, an ordinary window that sway tiles.
    void contextMenuOpensTheMenu()
    {
        QTest::qWait(400); // past the guard of the last activation
        QVERIFY(callItem(QStringLiteral("ContextMenu")));
        std::optional<SwayWindow> menu;
        QVERIFY(eventually([&] {
            const QList<SwayWindow> shown = windows();
            if (shown.size() == 1 && shown[0].content.height() >= 4 * 16)
                menu = shown[0];
            return menu.has_value();
        }));
        QVERIFY(menu->floating);
        QCOMPARE(menu->titleBar, 0);

        pressEscape();
        QVERIFY(eventually([&] { return windows().isEmpty(); }));

        QVERIFY(callItem(QStringLiteral("ContextMenu")));
        QVERIFY(eventually([&] { return windows().size() == 1; }));
        // "Settings…" comes after the camera, "Keep on Top", "Multi-camera view", "Full Screen".
        run(QStringLiteral("wtype"),
            {QStringLiteral("-k"), QStringLiteral("Down"), QStringLiteral("-k"),
             QStringLiteral("Down"), QStringLiteral("-k"), QStringLiteral("Down"),
             QStringLiteral("-k"), QStringLiteral("Down"), QStringLiteral("-k"),
             QStringLiteral("Down"), QStringLiteral("-k"), QStringLiteral("Return")});
        std::optional<SwayWindow> settings;
        QVERIFY(eventually([&] {
            const QList<SwayWindow> shown = windows();
            if (shown.size() == 1 && shown[0].name.endsWith(u" — Varno Settings"))
                settings = shown[0];
            return settings.has_value();
        }));
        QVERIFY(!settings->floating);
        stopVarno();
    }

    // The same program under XWayland: its popup places itself and shows the camera.
    void xwaylandPopupShowsTheCamera()
    {
        // From here on the X tools of the test work on sway's XWayland.
        qputenv("DISPLAY", xwaylandDisplay().toLocal8Bit());
        startVarno(QStringLiteral("xcb"));
        QVERIFY(callItem(QStringLiteral("Activate")));
        std::optional<QRect> shown;
        QVERIFY(eventually([&] { return (shown = xPopup()).has_value(); }));
        QCOMPARE(shown->width(), 400);
        QVERIFY(eventually([&] { return barColours(screenshot(*shown)) >= 4; }));

        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(eventually([&] { return !xPopup(); }));
        QVERIFY(windows().isEmpty());
        stopVarno();
    }

    void cleanupTestCase()
    {
        stopVarno();
        if (camera_) {
            camera_->terminate();
            camera_->waitForFinished(patience);
        }
    }
};

VARNO_TEST_GUILESS_MAIN(TestWaylandEndToEnd)
#include "test_wayland_end_to_end.moc"
