#include "support/desktop_tools.h"

#include "sources/camera_source.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <array>

namespace DesktopTools {

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray xdotool(const QStringList& arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(patience);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

std::unique_ptr<QProcess> startTray()
{
    auto tray = std::make_unique<QProcess>();
    tray->start(QStringLiteral("trayer"),
                {QStringLiteral("--expand"), QStringLiteral("false"), QStringLiteral("--widthtype"),
                 QStringLiteral("request"), QStringLiteral("--edge"), QStringLiteral("top")});
    if (!tray->waitForStarted())
        return nullptr;
    eventually([&] {
        return tray->state() != QProcess::Running ||
               !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), QStringLiteral("^trayer$")})
                    .isEmpty();
    });
    if (tray->state() != QProcess::Running)
        return nullptr;
    return tray;
}

std::optional<TestCamera> startTestCamera(const QString& program)
{
    TestCamera camera;
    camera.process = std::make_unique<QProcess>();
    camera.process->start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    if (!eventually([&] { return camera.process->canReadLine(); }))
        return std::nullopt;
    // "ready <stream> <snapshot>"
    const QList<QByteArray> words = camera.process->readLine().trimmed().split(' ');
    if (words.size() != 3)
        return std::nullopt;
    camera.stream = QString::fromLatin1(words[1]);
    camera.snapshot = QString::fromLatin1(words[2]);
    return camera;
}

std::optional<QRect> geometryOf(const QString& id)
{
    QRect rect;
    bool found = false;
    const QByteArray shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    for (const QByteArray& line : shell.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        found = true;
        if (pair[0] == "X")
            rect.moveLeft(value);
        else if (pair[0] == "Y")
            rect.moveTop(value);
        else if (pair[0] == "WIDTH")
            rect.setWidth(value);
        else if (pair[0] == "HEIGHT")
            rect.setHeight(value);
    }
    if (!found || !rect.isValid())
        return std::nullopt;
    return rect;
}

QImage grab(const QRect& rect)
{
    const QString crop = QStringLiteral("%1x%2+%3+%4")
                             .arg(rect.width())
                             .arg(rect.height())
                             .arg(rect.x())
                             .arg(rect.y());
    return QImage::fromData(
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                       QStringLiteral("-crop"), crop, QStringLiteral("png:-")}),
        "PNG");
}

int barColours(const QImage& image)
{
    if (image.isNull())
        return 0;
    std::array<qint64, 6> counts{};
    qint64 sampled = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            const bool r = c.red() > 140, g = c.green() > 140, b = c.blue() > 140;
            const bool rLow = c.red() < 90, gLow = c.green() < 90, bLow = c.blue() < 90;
            ++sampled;
            if (r && g && bLow)
                ++counts[0];
            else if (g && b && rLow)
                ++counts[1];
            else if (g && rLow && bLow)
                ++counts[2];
            else if (r && b && gLow)
                ++counts[3];
            else if (r && gLow && bLow)
                ++counts[4];
            else if (b && rLow && gLow)
                ++counts[5];
        }
    }
    return int(std::count_if(counts.begin(), counts.end(),
                             [sampled](qint64 n) { return n * 200 >= sampled; }));
}

void writeOneCameraSettings(const QString& configFolder, const QString& streamUrl)
{
    CameraSource camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Test camera");
    camera.kind = SourceKind::mjpeg;
    camera.url = streamUrl;
    camera.inGrid = true;
    QSettings settings(QDir(configFolder).filePath(QStringLiteral("Varno/Varno.conf")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("sources"), CameraSource::encodeList({camera}));
}

namespace {

// Looks for the object again until it shows up, then acts once.
const char atSpiScript[] = R"(
import sys, time
import pyatspi

role, name, action, arguments = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]

def find(node, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if (node.getRoleName() == role and node.name == name
                and node.getState().contains(pyatspi.STATE_SHOWING)):
            return node
        for child in node:
            found = find(child, depth + 1)
            if found is not None:
                return found
    except Exception:
        pass
    return None

deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name.lower() != 'varno':
            continue
        node = find(app)
        if node is not None:
            exec(action)
            sys.exit(0)
    time.sleep(0.2)
print('no showing', role, 'named', repr(name))
sys.exit(1)
)";

// The system's Python, where Debian's python3-pyatspi lives.
QString python()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable()
               ? system
               : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

std::optional<QByteArray> actOverAtSpi(const QString& role, const QString& name,
                                       const QString& action, const QStringList& arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(python(), QStringList{QStringLiteral("-c"), QString::fromUtf8(atSpiScript), role,
                                       name, action} +
                               arguments);
    if (!script.waitForFinished(patience))
        return QByteArray("the accessibility script did not finish");
    const QByteArray said = script.readAll();
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        return said.isEmpty() ? QByteArray("the accessibility script failed") : said;
    return std::nullopt;
}

} // namespace DesktopTools
