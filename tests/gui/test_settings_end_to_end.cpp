#include "sources/camera_source.h"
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
    QString snapshotUrl_;

    QSettings storedSettings() const
    {
        return QSettings(config_.filePath(QStringLiteral("Varno/Varno.conf")),
                         QSettings::IniFormat);
    }

    // The cameras in the settings file, as the next start would read them.
    QList<CameraSource> storedCameras() const
    {
        return CameraSource::decodeList(
                   storedSettings().value(QStringLiteral("sources")).toByteArray())
            .value_or(CameraList{})
            .sources;
    }

    std::optional<CameraSource> storedCamera(const QString& name) const
    {
        for (const CameraSource& camera : storedCameras()) {
            if (camera.name == name)
                return camera;
        }
        return std::nullopt;
    }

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
        // Qt's AT-SPI bridge otherwise waits for a screen reader to say it is running.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return env;
    }

    // Adds an MJPEG camera as a person does once the settings window shows: the + button at the
    // bottom left of the sidebar, its menu's second kind, then the name and, past the kind
    // picker, the stream's address. The window's geometry; none when it did not show.
    std::optional<QRect> addCameraByKeyboard(const QString& name)
    {
        std::optional<QRect> settings;
        if (!eventually([&] {
                return (settings = window(QStringLiteral(" Varno Settings$"))).has_value();
            }))
            return std::nullopt;
        const QPoint add = settings->bottomLeft() + QPoint(22, -18);
        xdotool({QStringLiteral("mousemove"), QString::number(add.x()), QString::number(add.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(500);
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        QTest::qWait(500);
        xdotool({QStringLiteral("type"), name});
        xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")});
        xdotool({QStringLiteral("type"), streamUrl_});
        return settings;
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
        streamUrl_ = camera->stream;
        snapshotUrl_ = camera->snapshot;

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

        const std::optional<QRect> settings = addCameraByKeyboard(QStringLiteral("Garage"));
        QVERIFY(settings);

        // The preview, at the top left of the page, shows the test pattern.
        const QRect preview(settings->left() + 240, settings->top() + 40, 280, 160);
        QVERIFY(eventually([&] { return barColours(grab(preview)) >= 4; }));

        QVERIFY(eventually([&] {
            const std::optional<CameraSource> saved = storedCamera(QStringLiteral("Garage"));
            return saved && saved->kind == SourceKind::mjpeg && saved->url == streamUrl_;
        }));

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

    // Dictation sets the address through the accessibility bus, without a key: it reaches the
    // settings file all the same.
    void dictatedAddressIsSaved()
    {
        QProcess second;
        second.setProcessEnvironment(varnoEnvironment());
        second.start(QStringLiteral(VARNO_BINARY_PATH), {QStringLiteral("--settings")});
        QVERIFY(second.waitForFinished(patience));
        QVERIFY(eventually([&] { return window(QStringLiteral(" Varno Settings$")).has_value(); }));

        const std::optional<QByteArray> refusal =
            actOverAtSpi(QStringLiteral("text"), QStringLiteral("Address"),
                         QString::fromUtf8(setTextAction), {snapshotUrl_});
        QVERIFY2(!refusal, refusal->constData());

        QVERIFY(eventually([&] {
            const std::optional<CameraSource> saved = storedCamera(QStringLiteral("Garage"));
            return saved && saved->url == snapshotUrl_;
        }));
    }

    // A camera typed in, name, address and token, and Ctrl+Q at once, before any pause: all of it
    // is in the settings file and the keyring after the program has ended.
    void typeAndQuitAtOnce()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            QSKIP("secret-tool is not installed.");
        QVERIFY(addCameraByKeyboard(QStringLiteral("Porch")));
        // Past the grid address to the token.
        xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")});
        xdotool({QStringLiteral("type"), QStringLiteral("porch-token")});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});

        QVERIFY(varno_->waitForFinished(patience));
        QCOMPARE(varno_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(varno_->exitCode(), 0);

        const std::optional<CameraSource> saved = storedCamera(QStringLiteral("Porch"));
        QVERIFY2(saved,
                 storedSettings().value(QStringLiteral("sources")).toByteArray().constData());
        QCOMPARE(saved->url, streamUrl_);
        const QByteArray token = run(QStringLiteral("secret-tool"),
                                     {QStringLiteral("lookup"), QStringLiteral("service"),
                                      QStringLiteral("org.varno.Varno"), QStringLiteral("account"),
                                      canonicalUuid(saved->id)});
        QCOMPARE(token.trimmed(), QByteArray("porch-token"));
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
