// How wide the pictures of a camera zoomed 4× in a 400-point popup are decoded: the popup's own
// single view over a real stream controller and the camera's real pipeline, the bound handed over
// as the view hands it. Not a Google Benchmark program: it prints one figure a camera.
//
//   bench_zoom [--rtsp <rtsp://...>]
//
// The MJPEG camera is varno-testcam at 1920x1080; the RTSP camera, when given, is served by the
// caller (bench/zoom.sh). Needs the keyring of a test session (scripts/test-session): the
// controller looks for a camera token before it starts. Output:
//   px zoom4_decoded_width_mjpeg <w>
//   px zoom4_decoded_width_rtsp <w>
//   px zoom4_decoded_width <the smaller of both>
#include "popover/single_view.h"
#include "sources/camera_source.h"
#include "stream/stream_controller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace {

constexpr int popupWidth = 400;
constexpr double zoom = 4.0;

// Runs the event loop until `done` holds or `seconds` have passed.
template <typename Condition> bool waitFor(Condition done, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The width of the pictures decoded once the view is zoomed; none when no picture came.
std::optional<int> zoomedWidth(const CameraSource& camera)
{
    StreamController stream;
    // What the viewer gives the single camera of a 400-point popup on a screen of ratio 1.
    stream.setMaxPixelSize(popupWidth);
    stream.start(camera);
    SingleView view(&stream);
    view.setViewWidth(popupWidth);
    view.resize(view.sizeHint());
    view.show();
    if (!waitFor([&] { return !stream.frame().isNull(); }, 30)) {
        stream.stop();
        return std::nullopt;
    }
    const int before = stream.frame().width();
    view.setZoom(zoom);
    // ffmpeg starts again after the zoom settles; a few seconds for its first picture.
    waitFor([&] { return stream.frame().width() > before; }, 20);
    // Any picture still on its way at the old size has passed by now.
    waitFor([] { return false; }, 1);
    const int width = stream.frame().width();
    stream.stop();
    return width;
}

CameraSource cameraAt(SourceKind kind, const QString& url)
{
    CameraSource camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Bench");
    camera.kind = kind;
    camera.url = url;
    return camera;
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rtsp(QStringLiteral("rtsp"), QStringLiteral("An RTSP camera."),
                                  QStringLiteral("url"));
    parser.addOption(rtsp);
    parser.process(app);

    QTextStream out(stdout);
    std::optional<int> smallest;
    const auto report = [&](const QString& name, std::optional<int> width) {
        out << "px zoom4_decoded_width_" << name << ' ' << width.value_or(0) << Qt::endl;
        smallest = std::min(smallest.value_or(width.value_or(0)), width.value_or(0));
    };

    QProcess testCam;
    const int port = freePort();
    testCam.start(QStringLiteral(VARNO_TESTCAM_PATH),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--size"),
                   QStringLiteral("1920x1080"), QStringLiteral("--fps"), QStringLiteral("15")});
    const bool up = testCam.waitForStarted() &&
                    waitFor(
                        [port] {
                            QTcpSocket probe;
                            probe.connectToHost(QHostAddress::LocalHost, quint16(port));
                            return probe.waitForConnected(200);
                        },
                        10);
    report(QStringLiteral("mjpeg"),
           up ? zoomedWidth(cameraAt(SourceKind::mjpeg,
                                     QStringLiteral("http://127.0.0.1:%1/stream.mjpeg").arg(port)))
              : std::nullopt);
    testCam.terminate();
    testCam.waitForFinished();

    if (parser.isSet(rtsp))
        report(QStringLiteral("rtsp"),
               zoomedWidth(cameraAt(SourceKind::ffmpeg, parser.value(rtsp))));
    out << "px zoom4_decoded_width " << smallest.value_or(0) << Qt::endl;
    return 0;
}
