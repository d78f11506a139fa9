#include "sources/camera_source.h"
#include "sources/preferences.h"
#include "support/desktop_tools.h"
#include "support/test_main.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace DesktopTools;

// The real program on the test session's X display (no window manager: a frameless window is
// exactly where it asks to be), started over a settings file that keeps one camera on top. Its
// window opens at the stored place and streams; dragged by its picture with xdotool, the new place
// reaches the settings file, outlives a SIGTERM, and the next start opens the window there.

class TestCameraWindowRestart : public QObject
{
    Q_OBJECT

private:
    // What varno-testcam sends is 1280×720: a 16:9 window is the picture exactly and keeps its size
    // once the first frame tells the aspect.
    static constexpr QSize storedSize{400, 225};
    static constexpr QPoint storedPlace{300, 400};
    static constexpr QPoint dragBy{150, -100};
    // What xdotool may report off the asked-for geometry.
    static constexpr int slack = 3;

    QTemporaryDir config_;
    std::unique_ptr<QProcess> tray_;
    std::unique_ptr<QProcess> camera_;
    std::unique_ptr<QProcess> varno_;
    QUuid cameraId_;

    QString settingsPath() const { return config_.filePath(QStringLiteral("Varno/Varno.conf")); }

    // The places in the settings file as the next start reads them: a fresh read each time.
    QList<Preferences::CameraWindowPlace> storedPlaces() const
    {
        return Preferences(std::make_shared<QSettings>(settingsPath(), QSettings::IniFormat))
            .cameraWindows();
    }

    static bool near(const QRect& a, const QRect& b)
    {
        return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack &&
               std::abs(a.width() - b.width()) <= slack &&
               std::abs(a.height() - b.height()) <= slack;
    }

    // The program's mapped window of the camera's size (not the tray icon, not its tooltip).
    static std::optional<QRect> cameraWindow()
    {
        const QList<QByteArray> ids =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--classname"), QStringLiteral("^varno$")})
                .split('\n');
        for (const QByteArray& id : ids) {
            if (id.isEmpty())
                continue;
            const std::optional<QRect> rect = geometryOf(QString::fromLatin1(id));
            if (rect && near(QRect(rect->topLeft(), storedSize), *rect))
                return rect;
        }
        return std::nullopt;
    }

    void startVarno()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Qt's AT-SPI bridge otherwise waits for a screen reader to say it is running.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        varno_ = std::make_unique<QProcess>();
        varno_->setProcessEnvironment(env);
        varno_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        varno_->start(QStringLiteral(VARNO_BINARY_PATH));
        QVERIFY(varno_->waitForStarted());
    }

    // As the session ends or a user runs kill: SIGTERM, a clean quit.
    void stopVarno()
    {
        varno_->terminate();
        QVERIFY(varno_->waitForFinished(patience));
        QCOMPARE(varno_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(varno_->exitCode(), 0);
    }

    // The camera window once it shows at `place`, streaming the test pattern: its bars, and a
    // picture that moves on (a remembered picture would stand still).
    void expectLiveWindowAt(const QRect& place)
    {
        std::optional<QRect> shown;
        QVERIFY2(
            eventually([&] {
                shown = cameraWindow();
                return shown && near(*shown, place);
            }),
            qPrintable(QStringLiteral("no camera window at %1,%2").arg(place.x()).arg(place.y())));
        QVERIFY(eventually([&] { return barColours(grab(*shown)) >= 4; }));
        const QImage first = grab(*shown);
        QVERIFY(eventually([&] { return grab(*shown) != first; }));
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
        QSettings settings(settingsPath(), QSettings::IniFormat);
        const QList<CameraSource> cameras =
            CameraSource::decodeList(settings.value(QStringLiteral("sources")).toByteArray())
                .value_or(CameraList{})
                .sources;
        QCOMPARE(cameras.size(), 1);
        cameraId_ = cameras.first().id;
        // As an earlier Varno left it.
        settings.setValue(
            QStringLiteral("cameraWindows"),
            QStringLiteral(R"([{"camera":"%1","x":%2,"y":%3,"width":%4,"height":%5}])")
                .arg(canonicalUuid(cameraId_))
                .arg(storedPlace.x())
                .arg(storedPlace.y())
                .arg(storedSize.width())
                .arg(storedSize.height())
                .toUtf8());
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    void draggedWindowComesBackWhereItWasLeft()
    {
        startVarno();
        expectLiveWindowAt(QRect(storedPlace, storedSize));
        if (QTest::currentTestFailed())
            return;

        // Pressed in the middle of the picture, well off the borders that resize.
        const QPoint from = QRect(storedPlace, storedSize).center();
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        constexpr int steps = 10;
        for (int step = 1; step <= steps; ++step) {
            const QPoint to = from + dragBy * step / steps;
            xdotool(
                {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});

        const QRect moved(storedPlace + dragBy, storedSize);
        QVERIFY(eventually([&] {
            const std::optional<QRect> shown = cameraWindow();
            return shown && near(*shown, moved);
        }));
        QVERIFY(eventually([&] {
            const QList<Preferences::CameraWindowPlace> places = storedPlaces();
            return places.size() == 1 && places.first().camera == cameraId_ &&
                   near(places.first().geometry, moved);
        }));
        const QRect saved = storedPlaces().first().geometry;
        // The pointer leaves, lest the next window show its × under it as if the picture moved.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("1900"), QStringLiteral("1060")});

        stopVarno();
        if (QTest::currentTestFailed())
            return;
        // Quitting is not closing: the window stays stored as it was.
        QCOMPARE(storedPlaces(), (QList<Preferences::CameraWindowPlace>{{cameraId_, saved}}));
        QVERIFY(!cameraWindow());

        startVarno();
        expectLiveWindowAt(saved);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(storedPlaces(), (QList<Preferences::CameraWindowPlace>{{cameraId_, saved}}));
    }

    void cleanupTestCase()
    {
        if (varno_ && varno_->state() != QProcess::NotRunning)
            stopVarno();
        for (QProcess* helper : {camera_.get(), tray_.get()}) {
            if (helper) {
                helper->terminate();
                helper->waitForFinished(patience);
            }
        }
    }
};

VARNO_TEST_GUILESS_MAIN(TestCameraWindowRestart)
#include "test_camera_window_restart.moc"
