#include "support/desktop_tools.h"

#include "sources/camera_source.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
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

} // namespace DesktopTools
