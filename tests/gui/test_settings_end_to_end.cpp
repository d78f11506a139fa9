#include "support/desktop_tools.h"
#include "support/test_main.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>
#include <optional>

using namespace DesktopTools;

// The real program on the test session's X display, started with an empty camera list and
// "--settings": a camera is added with the keyboard and the mouse as a user would, its preview
// goes live, and after the window is closed the popup shows the same camera. trayer is the tray,
// varno-testcam the camera, xdotool the user's hand.

class TestSettingsEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir config_;
    std::unique_ptr<QProcess> tray_;
    std::unique_ptr<QProcess> camera_;
    std::unique_ptr<QProcess> varno_;
    QString streamUrl_;

    // The geometry of the first mapped window whose title matches `name`.
    static std::optional<QRect> window(const QString& name)
    {
        const QList<QByteArray> ids =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), name})
                .split('\n');
        for (const QByteArray& id : ids) {
            if (id.isEmpty())
                continue;
            const std::optional<QRect> rect = geometryOf(QString::fromLatin1(id));
            if (rect && rect->width() >= 300)
                return rect;
        }
        return std::nullopt;
    }

    QProcessEnvironment varnoEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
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

        tray_ = std::make_unique<QProcess>();
        tray_->start(QStringLiteral("trayer"),
                     {QStringLiteral("--expand"), QStringLiteral("false"),
                      QStringLiteral("--widthtype"), QStringLiteral("request"),
                      QStringLiteral("--edge"), QStringLiteral("top")});
        QVERIFY(tray_->waitForStarted());

        camera_ = std::make_unique<QProcess>();
        camera_->start(QStringLiteral(VARNO_TESTCAM_PATH), {QStringLiteral("--port"), "0"});
        QVERIFY(eventually([&] { return camera_->canReadLine(); }));
        const QList<QByteArray> urls = camera_->readLine().trimmed().split(' ');
        QCOMPARE(urls.size(), 3);
        streamUrl_ = QString::fromLatin1(urls[1]);

        // An empty list, not a missing one (which would give the first-run camera).
        QSettings settings(config_.filePath(QStringLiteral("Varno/Varno.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("sources"), QByteArray("[]"));
        settings.sync();
    }

    void addACameraAndSeeIt()
    {
        varno_ = std::make_unique<QProcess>();
        varno_->setProcessEnvironment(varnoEnvironment());
        varno_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        varno_->start(QStringLiteral(VARNO_BINARY_PATH), {QStringLiteral("--settings")});
        QVERIFY(varno_->waitForStarted());

        std::optional<QRect> settings;
        QVERIFY(eventually(
            [&] { return (settings = window(QStringLiteral(" Varno Settings$"))).has_value(); }));

        // The add button sits at the bottom left of the sidebar; its menu lists the kinds in
        // their order, MJPEG second.
        const QPoint add = settings->bottomLeft() + QPoint(22, -18);
        xdotool({QStringLiteral("mousemove"), QString::number(add.x()), QString::number(add.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(500);
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        QTest::qWait(500);
        // The new camera's name has the focus; Tab passes the kind picker to the address.
        xdotool({QStringLiteral("type"), QStringLiteral("Garage")});
        xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")});
        xdotool({QStringLiteral("type"), streamUrl_});

        // The preview, at the top left of the page, shows the test pattern.
        const QRect preview(settings->left() + 240, settings->top() + 40, 280, 160);
        QVERIFY(eventually([&] { return barColours(grab(preview)) >= 4; }));

        const QByteArray saved = [&] {
            QSettings stored(config_.filePath(QStringLiteral("Varno/Varno.conf")),
                             QSettings::IniFormat);
            return stored.value(QStringLiteral("sources")).toByteArray();
        }();
        QVERIFY2(saved.contains("\"name\":\"Garage\"") && saved.contains("\"kind\":\"mjpeg\""),
                 saved.constData());

        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")});
        QVERIFY(eventually([&] { return !window(QStringLiteral(" Varno Settings$")); }));

        QProcess second;
        second.setProcessEnvironment(varnoEnvironment());
        second.start(QStringLiteral(VARNO_BINARY_PATH), {QStringLiteral("--open")});
        QVERIFY(second.waitForFinished(patience));
        QCOMPARE(second.exitCode(), 0);
        std::optional<QRect> popup;
        QVERIFY(
            eventually([&] { return (popup = window(QStringLiteral("^Varno$"))).has_value(); }));
        QVERIFY(eventually([&] { return barColours(grab(*popup)) >= 4; }));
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

VARNO_TEST_GUILESS_MAIN(TestSettingsEndToEnd)
#include "test_settings_end_to_end.moc"
