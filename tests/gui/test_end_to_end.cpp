#include "sources/camera_source.h"
#include "support/desktop_tools.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace DesktopTools;

// The real program on the X display of the test session, with trayer as the tray, varno-testcam
// as the camera and xdotool as the user's hand. Every wait polls with a generous limit.

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    struct Window
    {
        QString id;
        QRect geometry;
    };

    QTemporaryDir config_;
    std::unique_ptr<QProcess> tray_;
    std::unique_ptr<QProcess> camera_;
    std::unique_ptr<QProcess> varno_;
    // The icon as first found, before the pointer rests on it: its tooltip is a small window of
    // the program too.
    std::optional<Window> icon_;

    // The program's mapped windows, or those whose title matches `name`.
    static QList<Window> windows(const QString& name = {})
    {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible")};
        arguments << (name.isEmpty()
                          ? QStringList{QStringLiteral("--classname"), QStringLiteral("^varno$")}
                          : QStringList{QStringLiteral("--name"), name});
        QList<Window> result;
        for (const QByteArray& id : xdotool(arguments).split('\n')) {
            if (id.isEmpty())
                continue;
            if (const auto geometry = geometryOf(QString::fromLatin1(id)))
                result.append({QString::fromLatin1(id), *geometry});
        }
        return result;
    }

    static std::optional<Window> trayIcon()
    {
        for (const Window& window : windows()) {
            if (window.geometry.width() <= 64 && window.geometry.height() <= 64)
                return window;
        }
        return std::nullopt;
    }

    static std::optional<Window> popup()
    {
        for (const Window& window : windows(QStringLiteral("^Varno$"))) {
            if (window.geometry.width() >= 300)
                return window;
        }
        return std::nullopt;
    }

    static void click(const QRect& rect, int button)
    {
        const QPoint centre = rect.center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QString::number(button)});
    }

    // Right-clicks the icon and waits for a new window of a menu's size; the pointer then leaves
    // it, so that no entry is under it when the keyboard moves through the menu.
    static bool openMenu(const Window& icon)
    {
        QStringList before;
        for (const Window& window : windows())
            before.append(window.id);
        click(icon.geometry, 3);
        const bool shown = eventually([&] {
            for (const Window& window : windows()) {
                if (!before.contains(window.id) && window.geometry.height() >= 4 * 16 &&
                    window.geometry.width() >= 100)
                    return true;
            }
            return false;
        });
        xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("700")});
        return shown;
    }

    // Chooses the menu's `n`th entry from the top (counting from 1; separators do not count).
    static void choose(int n)
    {
        QStringList keys{QStringLiteral("key")};
        for (int i = 0; i < n; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        xdotool(keys);
    }

    QString fakeBin() const { return config_.filePath(QStringLiteral("bin")); }
    QString openedFile() const { return config_.filePath(QStringLiteral("opened.txt")); }

    // Stands in for the desktop's browser: Qt hands web addresses to the first xdg-open on the
    // search path, which here writes them down.
    void installFakeBrowser() const
    {
        QDir().mkpath(fakeBin());
        QFile script(fakeBin() + QStringLiteral("/xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + openedFile().toUtf8() + "'\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }

    QProcessEnvironment varnoEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Qt's AT-SPI bridge otherwise waits for a screen reader to say it is running.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("PATH"), fakeBin() + u':' + env.value(QStringLiteral("PATH")));
        return env;
    }

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("No X display: run under scripts/test-session.");
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            QSKIP("trayer is not installed.");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is missing");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty(),
                 "ImageMagick's import is missing");

        tray_ = startTray();
        QVERIFY2(tray_, "trayer did not start, or ended: is another tray running?");

        std::optional<TestCamera> camera = startTestCamera(QStringLiteral(VARNO_TESTCAM_PATH));
        QVERIFY2(camera, "varno-testcam did not start");
        camera_ = std::move(camera->process);
        writeOneCameraSettings(config_.path(), camera->stream);

        installFakeBrowser();
        varno_ = std::make_unique<QProcess>();
        varno_->setProcessEnvironment(varnoEnvironment());
        varno_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        varno_->start(QStringLiteral(VARNO_BINARY_PATH), QStringList());
        QVERIFY(varno_->waitForStarted());
    }

    void clickShowsTheCamera()
    {
        std::optional<Window> icon;
        QVERIFY(eventually([&] { return (icon = trayIcon()).has_value(); }));
        icon_ = icon;
        click(icon->geometry, 1);

        std::optional<Window> shown;
        QVERIFY(eventually([&] { return (shown = popup()).has_value(); }));
        // Under a top panel the popup hangs below the icon.
        QVERIFY(shown->geometry.top() > icon->geometry.top());
        QVERIFY(eventually([&] { return barColours(grab(shown->geometry)) >= 4; }));

        // A second click on the icon closes it. Sooner than Qt's double-click interval (400 ms)
        // after the first, it would be a double click, which leaves the popup open.
        QTest::qWait(500);
        click(icon->geometry, 1);
        QVERIFY(eventually([&] { return !popup(); }));
    }

    void secondLaunchOpensThePopup()
    {
        QVERIFY(!popup());
        QProcess second;
        second.setProcessEnvironment(varnoEnvironment());
        second.start(QStringLiteral(VARNO_BINARY_PATH), {QStringLiteral("--open")});
        QVERIFY(second.waitForFinished(patience));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(eventually([&] { return popup().has_value(); }));
        QCOMPARE(varno_->state(), QProcess::Running);

        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(eventually([&] { return !popup(); }));
    }

    // A screen reader finds the open popup's "Open large in the browser" button over the
    // accessibility bus and presses it: the camera goes to the browser.
    void screenReaderPressesTheBrowserButton()
    {
        QVERIFY(!popup());
        // Looked up again: the tray may have laid its icons out anew since.
        QVERIFY(eventually([&] { return (icon_ = trayIcon()).has_value(); }));
        // An earlier test closed the popup with a click on the icon; a click within 300 ms of
        // that would count as its second half and leave the popup closed.
        QTest::qWait(500);
        click(icon_->geometry, 1);
        QVERIFY(eventually([&] { return popup().has_value(); }));

        const std::optional<QByteArray> refusal =
            actOverAtSpi(QStringLiteral("push button"), QStringLiteral("Open large in the browser"),
                         QString::fromUtf8(pressAction));
        QVERIFY2(!refusal, refusal->constData());

        QVERIFY(eventually([&] {
            QFile opened(openedFile());
            return opened.open(QIODevice::ReadOnly) && opened.readAll().startsWith("http://");
        }));
        QVERIFY(popup());
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(eventually([&] { return !popup(); }));
    }

    // Each entry, chosen from the keyboard, does what it says: one camera (shows it large),
    // "Multi-camera view" (the grid, half as wide again), "Settings…" and "Quit Varno", with
    // separators between. Last, as it ends the program.
    void rightClickMenuEntries()
    {
        std::optional<Window> icon;
        QVERIFY(eventually([&] { return (icon = trayIcon()).has_value(); }));
        const QList<Window> before = windows();

        QVERIFY(openMenu(*icon));
        QVERIFY(!popup());
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(eventually([&] { return windows().size() == before.size(); }));

        QVERIFY(openMenu(*icon));
        choose(1);
        std::optional<Window> single;
        QVERIFY(eventually([&] { return (single = popup()).has_value(); }));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(eventually([&] { return !popup(); }));

        // Past the camera's "Keep on Top" submenu.
        QVERIFY(openMenu(*icon));
        choose(3);
        std::optional<Window> grid;
        QVERIFY(eventually([&] { return (grid = popup()).has_value(); }));
        QCOMPARE(grid->geometry.width(), single->geometry.width() * 3 / 2);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(eventually([&] { return !popup(); }));

        // Past "Full Screen".
        QVERIFY(openMenu(*icon));
        choose(5);
        QVERIFY(eventually([&] { return !windows(QStringLiteral(" Varno Settings$")).isEmpty(); }));

        QVERIFY(openMenu(*icon));
        choose(6);
        QVERIFY(varno_->waitForFinished(patience));
        QCOMPARE(varno_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(varno_->exitCode(), 0);
    }

    void cleanupTestCase()
    {
        if (varno_ && varno_->state() != QProcess::NotRunning) {
            varno_->terminate();
            QVERIFY(varno_->waitForFinished(patience));
            QCOMPARE(varno_->exitStatus(), QProcess::NormalExit);
            QCOMPARE(varno_->exitCode(), 0);
        }
        for (QProcess* helper : {camera_.get(), tray_.get()}) {
            if (helper) {
                helper->terminate();
                helper->waitForFinished(patience);
            }
        }
    }
};

VARNO_TEST_GUILESS_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
