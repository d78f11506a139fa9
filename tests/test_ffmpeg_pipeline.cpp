// ffmpeg cameras: the lookup of the program, its argument list, the last line of its error output,
// and whole streams with the real ffmpeg reading varno-testcam and a real RTSP server.

#include "base/messages.h"
#include "frames/raw_picture_reader.h"
#include "platform/c_numeric_locale.h"
#include "platform/child_process.h"
#include "platform/ffmpeg_locations.h"
#include "sources/ffmpeg.h"
#include "stream/ffmpeg_error_output.h"
#include "stream/ffmpeg_pipeline.h"
#include "stream/hardware_decoding.h"
#include "stream/last_line.h"
#include "stream/stream_controller.h"
#include "support/http_test_server.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/rtsp_server_process.h"
#include "support/test_camera_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

CameraSource ffmpegCamera(const QString& url)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Drive");
    source.kind = SourceKind::ffmpeg;
    source.url = url;
    return source;
}

PipelineFactory ffmpegAt(const std::optional<QString>& program,
                         std::shared_ptr<HardwareDecoding> hardware = HardwareDecoding::none())
{
    return [program, hardware](PipelineContext context) -> std::unique_ptr<Pipeline> {
        return std::make_unique<FFmpegPipeline>(
            std::move(context), [program] { return program; }, hardware);
    };
}

// A program at `dir`/ffmpeg made of `body` (sh), which notes each start's arguments in "starts".
QString writeProgram(const QDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("ffmpeg"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n"
                 "dir=$(dirname \"$0\")\n"
                 "echo \"$*\" >> \"$dir/starts\"\n" +
                 body);
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

// Writes an MPEG-TS stream of H.264 (a key picture every second) of a test pattern.
bool makeTransportStream(const QString& path, QSize size, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(
        FFmpeg::path().value_or(QStringLiteral("ffmpeg")),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=%1x%2:rate=15").arg(size.width()).arg(size.height()),
         QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("15"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-f"),
         QStringLiteral("mpegts"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProcessEntry
{
    pid_t pid;
    QString name;
    char state;
};

// The processes whose parent is `parent`, from /proc.
QList<ProcessEntry> childrenOf(pid_t parent)
{
    QList<ProcessEntry> children;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& entry : entries) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray stat = file.readAll();
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest[1].toInt() != parent)
            continue;
        children.append({pid_t(entry.toInt()),
                         QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
                         rest[0].isEmpty() ? '?' : rest[0][0]});
    }
    return children;
}

QList<pid_t> ffmpegChildrenOf(pid_t parent)
{
    QList<pid_t> pids;
    for (const ProcessEntry& child : childrenOf(parent)) {
        if (child.name == QLatin1String("ffmpeg"))
            pids.append(child.pid);
    }
    return pids;
}

// Gone, or ended and waiting for a parent that is not Varno any more.
bool hasEnded(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// A stand-in for ffmpeg: notes every start and its arguments, writes nothing and exits 1.
QString writeFailingProgram(const QDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("ffmpeg"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n"
                 "dir=$(dirname \"$0\")\n"
                 "echo started >> \"$dir/starts\"\n"
                 "printf '%s\\n' \"$@\" > \"$dir/arguments\"\n"
                 "exit 1\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The child mode of this binary: a controller showing one ffmpeg camera until it is killed.
int holdFFmpegCamera(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MemoryTokenBackend::install();
    QTemporaryDir dir;
    StreamController controller(
        nullptr,
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat));
    controller.start(ffmpegCamera(QString::fromLocal8Bit(argv[2])));
    return app.exec();
}

} // namespace

class TestFFmpegPipeline : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    TestCameraProcess testCamera_;
    QString clip_;
    QString wide_;   // MPEG-TS, 640 × 360
    QString narrow_; // MPEG-TS, 320 × 240
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

    void makeController(PipelineFactory pipelines = makePipeline)
    {
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory(),
                                                         std::move(pipelines));
    }

private Q_SLOTS:
    void initTestCase()
    {
        MemoryTokenBackend::install();
        QVERIFY(testCamera_.start({QStringLiteral("--size"), QStringLiteral("1280x720"),
                                   QStringLiteral("--fps"), QStringLiteral("15")}));
        clip_ = dir_.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(RtspServerProcess::makeClip(clip_, QSize(640, 360), 15, 30));
        wide_ = dir_.filePath(QStringLiteral("wide.ts"));
        QVERIFY(makeTransportStream(wide_, QSize(640, 360), 3));
        narrow_ = dir_.filePath(QStringLiteral("narrow.ts"));
        QVERIFY(makeTransportStream(narrow_, QSize(320, 240), 3));
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        delays_ = ManualDelays();
        makeController();
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
    }

    void searchesTheUsualPlacesInOrder()
    {
        QCOMPARE(ffmpegLocations(), (QStringList{QStringLiteral("/usr/local/bin/ffmpeg"),
                                                 QStringLiteral("/usr/bin/ffmpeg")}));

        QTemporaryDir places;
        const auto place = [&](const QString& name, bool executable) {
            const QString path = places.filePath(name);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("#!/bin/sh\n");
            file.close();
            if (executable)
                file.setPermissions(file.permissions() | QFile::ExeOwner);
            return path;
        };
        const QString notExecutable = place(QStringLiteral("plain"), false);
        const QString first = place(QStringLiteral("first"), true);
        const QString second = place(QStringLiteral("second"), true);
        const QString directory = places.filePath(QStringLiteral("directory"));
        QVERIFY(QDir().mkdir(directory));
        const QString missing = places.filePath(QStringLiteral("missing"));

        QCOMPARE(FFmpeg::path({notExecutable, directory, missing, first, second}), first);
        QCOMPARE(FFmpeg::path({second, first}), second);
        QCOMPARE(FFmpeg::path({notExecutable, directory, missing}), std::nullopt);
        QCOMPARE(FFmpeg::path({}), std::nullopt);
    }

    void argumentList_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("maxPixelSize");
        QTest::addColumn<QString>("hardwareNode");
        QTest::addColumn<QStringList>("expected");

        const QStringList start{"-hide_banner", "-loglevel",        "level+info", "-nostats",
                                "-nostdin",     "-analyzeduration", "1",          "-flags",
                                "low_delay"};
        const auto end = [](const QString& address, const QString& width) {
            return QStringList{"-i",
                               address,
                               "-an",
                               "-vf",
                               FFmpegPipeline::displayRateFilter() + ",scale='min(" + width +
                                   ",iw)':-2:flags=area,format=yuv420p|yuvj420p",
                               "-fps_mode",
                               "passthrough",
                               "-autoscale",
                               "0",
                               "-f",
                               "yuv4mpegpipe",
                               "pipe:1"};
        };
        // A socket time-out of its own for protocols whose "-timeout" is one; never for others.
        const QStringList timeout{"-timeout", "30000000"};
        const QStringList tcp{"-rtsp_transport", "tcp"};
        const QString rtsp = QStringLiteral("rtsp://admin:pw@cam.local/stream1");
        QTest::newRow("rtsp at 960")
            << rtsp << 960 << QString() << start + tcp + timeout + end(rtsp, "960");
        QTest::newRow("rtsp without a bound")
            << rtsp << 0 << QString() << start + tcp + timeout + end(rtsp, "1280");
        const QString rtsps = QStringLiteral("rtsps://cam.local/s");
        QTest::newRow("rtsps") << rtsps << 640 << QString()
                               << start + tcp + timeout + end(rtsps, "640");
        const QStringList vaapi{"-hwaccel", "vaapi", "-hwaccel_device", "/dev/dri/renderD129"};
        QTest::newRow("rtsp on a render node") << rtsp << 960 << "/dev/dri/renderD129"
                                               << start + vaapi + tcp + timeout + end(rtsp, "960");
        // The local relay's address, which stands for an http(s) camera.
        const QString relay = QStringLiteral("http://127.0.0.1:8554/0123abcd/video.m3u8");
        QTest::newRow("http") << relay << 960 << QString() << start + timeout + end(relay, "960");
        QTest::newRow("http on a render node")
            << relay << 960 << "/dev/dri/renderD128"
            << start + QStringList{"-hwaccel", "vaapi", "-hwaccel_device", "/dev/dri/renderD128"} +
                   timeout + end(relay, "960");
        const QString https = QStringLiteral("https://cam.local/video.m3u8");
        QTest::newRow("https") << https << 960 << QString() << start + timeout + end(https, "960");
        // ffmpeg 5.1 reads rtmp's "-timeout" as "listen for this long".
        const QString rtmp = QStringLiteral("rtmp://cam.local/live/1");
        QTest::newRow("rtmp") << rtmp << 960 << QString() << start + end(rtmp, "960");
        const QString udp = QStringLiteral("udp://239.0.0.1:1234");
        QTest::newRow("udp") << udp << 960 << QString() << start + end(udp, "960");
        const QString file = QStringLiteral("/srv/cam.mkv");
        QTest::newRow("a file") << file << 960 << QString() << start + end(file, "960");
        const QString httpNamed = QStringLiteral("http-cam.mkv");
        QTest::newRow("a file named like a scheme")
            << httpNamed << 960 << QString() << start + end(httpNamed, "960");
    }

    void argumentList()
    {
        QFETCH(QString, address);
        QFETCH(int, maxPixelSize);
        QFETCH(QString, hardwareNode);
        QFETCH(QStringList, expected);
        const std::optional<int> bound = maxPixelSize ? std::optional(maxPixelSize) : std::nullopt;
        const std::optional<QString> node =
            hardwareNode.isEmpty() ? std::nullopt : std::optional(hardwareNode);
        QCOMPARE(FFmpegPipeline::arguments(address, bound, node), expected);
    }

    // The display rate, with the real ffmpeg: at most 15 pictures a second whatever the camera
    // sends, all of a slower one, and a camera clock that jumps neither freezes the picture nor
    // lets more through.
    void displayRate_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("times"); // of the camera's pictures, in setpts's terms
        QTest::addColumn<int>("pictures");  // kept of four seconds

        QTest::newRow("60 a second") << "60"
                                     << "PTS" << 60;
        QTest::newRow("30 a second") << "30"
                                     << "PTS" << 60;
        QTest::newRow("25 a second") << "25"
                                     << "PTS" << 60;
        QTest::newRow("20 a second") << "20"
                                     << "PTS" << 60;
        QTest::newRow("15 a second") << "15"
                                     << "PTS" << 60;
        QTest::newRow("10 a second") << "10"
                                     << "PTS" << 40;
        QTest::newRow("uneven, 30 a second") << "30"
                                             << "PTS+mod(N,3)*0.01/TB" << 60;
        QTest::newRow("clock back by 5 s") << "30"
                                           << "if(gte(N,50),PTS-5/TB,PTS)" << 60;
        QTest::newRow("clock ahead by 100 s") << "30"
                                              << "if(gte(N,50),PTS+100/TB,PTS)" << 60;
    }

    void displayRate()
    {
        QFETCH(QString, rate);
        QFETCH(QString, times);
        QFETCH(int, pictures);
        QProcess ffmpeg;
        ffmpeg.start(
            FFmpeg::path().value_or(QStringLiteral("ffmpeg")),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-nostdin"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:duration=4:rate=") + rate,
             QStringLiteral("-vf"),
             QStringLiteral("setpts='%1',%2").arg(times, FFmpegPipeline::displayRateFilter()),
             QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-f"),
             QStringLiteral("framemd5"), QStringLiteral("-")});
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        const QList<QByteArray> lines = ffmpeg.readAllStandardOutput().split('\n');
        const auto kept = std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray& line) {
            return !line.isEmpty() && !line.startsWith('#');
        });
        QVERIFY2(std::abs(int(kept) - pictures) <= 1, qPrintable(QString::number(kept)));
    }

    // Each picture that the display rate keeps comes out of ffmpeg as soon as it went in, not
    // once the camera's next one has come: the camera's pictures go in one at a time, and each
    // kept one must come out before the next goes in.
    void keptPicturesAreNotHeldBack()
    {
        QProcess ffmpeg;
        ffmpeg.start(FFmpeg::path().value_or(QStringLiteral("ffmpeg")),
                     FFmpegPipeline::arguments(QStringLiteral("pipe:0"), 64));
        QVERIFY(ffmpeg.waitForStarted(10000));
        const auto stopFFmpeg = qScopeGuard([&ffmpeg] {
            ffmpeg.kill();
            ffmpeg.waitForFinished(5000);
        });
        int received = 0;
        RawPictureReader reader([&received](const QImage&) { ++received; });
        connect(&ffmpeg, &QProcess::readyReadStandardOutput, this,
                [&] { reader.feed(ffmpeg.readAllStandardOutput()); });
        const QSize size(64, 48);
        ffmpeg.write("YUV4MPEG2 W64 H48 F30:1 Ip A1:1 C420jpeg\n");
        for (int picture = 0; picture < 9; ++picture) {
            ffmpeg.write("FRAME\n" + QByteArray(size.width() * size.height(), char(20 * picture)) +
                         QByteArray(size.width() * size.height() / 2, char(128)));
            // 30 a second: every other one is kept.
            if (picture % 2 == 0)
                QTRY_COMPARE_WITH_TIMEOUT(received, picture / 2 + 1, 10000);
        }
        QCOMPARE(reader.fault(), RawPictureReader::Fault::none);
    }

    // With "-loglevel level+info": only error lines say why ffmpeg stopped, never those about a
    // hardware device; the input's description picks the colour matrix.
    void errorOutput_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("matrix"); // -1: none

        const int bt601 = int(ColourMatrix::bt601);
        const int bt709 = int(ColourMatrix::bt709);
        QTest::newRow("an error with its context")
            << QList<QByteArray>{"[rtsp @ 0x55d1] [error] method DESCRIBE failed: 401 "
                                 "Unauthorized\n"}
            << "[rtsp @ 0x55d1] method DESCRIBE failed: 401 Unauthorized" << -1;
        QTest::newRow("info and warnings are no reason")
            << QList<QByteArray>{"[error] Connection refused\n[info] Conversion failed!\n"
                                 "[swscaler @ 0x1] [swscaler @ 0x2] [warning] deprecated pixel "
                                 "format used\n"}
            << "Connection refused" << -1;
        QTest::newRow("a line cut by the pipe")
            << QList<QByteArray>{"[info] Press [q]\n[err", "or] Invalid data found\r\n"}
            << "Invalid data found" << -1;
        QTest::newRow("the last line without a newline")
            << QList<QByteArray>{"[error] first\n[error] last"} << "last" << -1;
        QTest::newRow("a line without a level continues the one before")
            << QList<QByteArray>{"[fatal] first\nsecond\n[info] third\nfourth\n"} << "second" << -1;
        QTest::newRow("device lines")
            << QList<QByteArray>{"[tcp @ 0x3] [error] Connection to tcp://cam:554 failed: No route "
                                 "to host\n",
                                 "[AVHWDeviceContext @ 0x1] [error] Failed to initialise VAAPI "
                                 "connection: -1 "
                                 "(unknown libva error).\n[error] Device creation failed: "
                                 "-5.\n[h264 @ 0x2] "
                                 "[error] Failed setup for format vaapi: hwaccel initialisation "
                                 "returned "
                                 "error.\n"}
            << "[tcp @ 0x3] Connection to tcp://cam:554 failed: No route to host" << -1;
        const QByteArray input = "[info] Input #0, rtsp, from 'rtsp://cam/s':\n";
        const QByteArray output =
            "[info] Output #0, yuv4mpegpipe, to 'pipe:1':\n[info]   Stream #0:0: Video: "
            "wrapped_avframe, yuv420p(tv, progressive), 400x226 [SAR 1:1 DAR 200:113], q=2-31\n";
        QTest::newRow("HD input") << QList{input +
                                           "[info]   Stream #0:0: Video: h264 (High), yuvj420p(pc, "
                                           "progressive), 1920x1080 [SAR 1:1 DAR 16:9], 30 fps\n" +
                                           output}
                                  << "" << bt709;
        QTest::newRow("SD input") << QList{input +
                                           "[info]   Stream #0:0: Video: h264 (avc1 / 0x31637661), "
                                           "yuv420p(progressive), 640x360, 15 fps\n" +
                                           output}
                                  << "" << bt601;
        QTest::newRow("a matrix named")
            << QList{input + "[info]   Stream #0:0: Video: h264 (Main), yuv420p(tv, "
                             "smpte170m/bt709/bt709, progressive), 1280x720, 25 fps\n"}
            << "" << bt601;
        QTest::newRow("only the output described") << QList{output} << "" << -1;
    }

    void errorOutput()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, lastLine);
        QFETCH(int, matrix);
        FFmpegErrorOutput errors;
        for (const QByteArray& chunk : chunks)
            errors.update(chunk);
        errors.finish();
        QCOMPARE(errors.lastLine(), lastLine);
        QCOMPARE(errors.sourceMatrix(),
                 matrix < 0 ? std::nullopt : std::optional(ColourMatrix(matrix)));
    }

    void hardwareNode_data()
    {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("working");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("checked");

        const QString d128 = QStringLiteral("/dev/dri/renderD128");
        const QString d129 = QStringLiteral("/dev/dri/renderD129");
        QTest::newRow("no render node")
            << QStringList() << QStringList() << QString() << QString() << QStringList();
        QTest::newRow("the first that works") << QStringList{d128, d129} << QStringList{d129}
                                              << QString() << d129 << QStringList{d128, d129};
        QTest::newRow("none works")
            << QStringList{d128} << QStringList() << QString() << QString() << QStringList{d128};
        QTest::newRow("VARNO_HWDEC=no")
            << QStringList{d128} << QStringList{d128} << "no" << QString() << QStringList();
        QTest::newRow("VARNO_HWDEC=yes")
            << QStringList{d128} << QStringList{d128} << "yes" << d128 << QStringList{d128};
    }

    void hardwareNode()
    {
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, working);
        QFETCH(QString, environment);
        QFETCH(QString, expected);
        QFETCH(QStringList, checked);
        if (!environment.isEmpty())
            qputenv("VARNO_HWDEC", environment.toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("VARNO_HWDEC"); });
        QStringList asked;
        auto hardware = std::make_shared<HardwareDecoding>(
            [nodes] { return nodes; },
            [&asked, working](const QString& node) {
                asked.append(node); // the check runs on a worker; the test waits for its answer
                return working.contains(node);
            });
        QObject context;
        std::optional<std::optional<QString>> answer;
        hardware->node(&context, [&answer](std::optional<QString> node) { answer = node; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->value_or(QString()), expected);
        QCOMPARE(asked, checked);
        // Checked once: a second camera gets the answer at once.
        std::optional<std::optional<QString>> second;
        hardware->node(&context, [&second](std::optional<QString> node) { second = node; });
        QVERIFY(second.has_value());
        QCOMPARE(*second, *answer);
        QCOMPARE(asked, checked);
    }

    void lastLine()
    {
        LastLine line;
        const QList<std::pair<QByteArray, QString>> chunks{
            {"a\r\nb\n\n", "b"},
            {"c", "c"},
            {"\n\r\n\n", "c"},
            {"", "c"},
            {"half of a li", "half of a li"},
            {"ne\nfull line\r", "full line"},
            {"x\xe2\x80\xa8y\xc2\x85", "y"},      // U+2028 and U+0085 end lines too
            {"bad \xff byte", "bad \uFFFD byte"}, // invalid UTF-8 is replaced
            {"\x0bvertical\x0c", "vertical"},
        };
        for (const auto& [chunk, expected] : chunks) {
            line.update(chunk);
            QCOMPARE(line.text(), expected);
        }
    }

    // Failures before or at the launch are shown without retry, and nothing is run.
    void startFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("no ffmpeg") << QString() << QStringLiteral("rtsp://cam/s")
                                   << QStringLiteral("ffmpeg was not found. Install it with: "
                                                     "sudo apt install ffmpeg");
        QTest::newRow("blank address") << QStringLiteral("script") << QStringLiteral(" \t ")
                                       << QStringLiteral("The address is not valid.");
        // The reason is the C library's own text, in the user's language.
        QTest::newRow("not executable") << QStringLiteral("plain") << QStringLiteral("rtsp://cam/s")
                                        << QStringLiteral("ffmpeg could not start: %1")
                                               .arg(QString::fromLocal8Bit(std::strerror(EACCES)));
    }

    void startFailures()
    {
        QFETCH(QString, program);
        QFETCH(QString, address);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString script = writeFailingProgram(QDir(dir.path()));
        std::optional<QString> path;
        if (program == QLatin1String("script"))
            path = script;
        else if (program == QLatin1String("plain")) {
            path = dir.filePath(QStringLiteral("plain"));
            QFile file(*path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        makeController(ffmpegAt(path));
        controller_->start(ffmpegCamera(address));
        QTRY_COMPARE(controller_->status(), Status::failed(message));
        QCOMPARE(delays_.pending(), 0);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("starts"))));
    }

    void silentExitIsRetried()
    {
        QTemporaryDir dir;
        const QString script = writeFailingProgram(QDir(dir.path()));
        makeController(ffmpegAt(script));
        controller_->start(ffmpegCamera(QStringLiteral("  rtsp://cam.local/s1 ")));
        QTRY_COMPARE(controller_->status(), Status::failed(QStringLiteral(
                                                "ffmpeg stopped (code 1). Retrying in 2 s\u2026")));
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});
        const QStringList arguments = linesOf(dir.filePath(QStringLiteral("arguments")));
        QVERIFY(arguments.contains(QStringLiteral("rtsp://cam.local/s1"))); // trimmed

        QVERIFY(delays_.fireNext());
        QCOMPARE(controller_->status(), Status::connecting());
        QTRY_COMPARE(linesOf(dir.filePath(QStringLiteral("starts"))).size(), 2);
        QTRY_COMPARE(controller_->status(), Status::failed(QStringLiteral(
                                                "ffmpeg stopped (code 1). Retrying in 4 s\u2026")));
    }

    void httpCameraGoesLiveAtTheBound()
    {
        controller_->setMaxPixelSize(320);
        QSignalSpy statuses(controller_.get(), &StreamController::statusChanged);
        controller_->start(ffmpegCamera(testCamera_.stream().toString()));
        QCOMPARE(controller_->status(), Status::connecting());
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 20000);
        QVERIFY(controller_->frame().width() <= 320);
        QCOMPARE(controller_->frame().size(), QSize(320, 180));
    }

    void rtspCameraGoesLive_data()
    {
        QTest::addColumn<bool>("withPassword");
        QTest::newRow("open") << false;
        QTest::newRow("user and password") << true;
    }

    void rtspCameraGoesLive()
    {
        QFETCH(bool, withPassword);
        RtspServerProcess server;
        const std::optional<QString> user =
            withPassword ? std::optional(QStringLiteral("alice")) : std::nullopt;
        QVERIFY(server.start(clip_, user, QStringLiteral("s3cret")));
        QUrl address = server.address();
        if (withPassword) {
            address.setUserName(QStringLiteral("alice"));
            address.setPassword(QStringLiteral("s3cret"));
        }
        controller_->start(ffmpegCamera(address.toString()));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 20000);
        QCOMPARE(controller_->frame().size(), QSize(640, 360));

        // Stopping ends the program and reaps it: nothing of it stays in the process list.
        const QList<pid_t> running = ffmpegChildrenOf(::getpid());
        QCOMPARE(running.size(), 1);
        controller_->stop();
        QCOMPARE(controller_->status(), Status::idle());
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(running.first())));
        QTest::qWait(50);
        QCOMPARE(controller_->status(), Status::idle());
    }

    void wrongPasswordShowsFFmpegsReason()
    {
        RtspServerProcess server;
        QVERIFY(server.start(clip_, QStringLiteral("alice"), QStringLiteral("s3cret")));
        QUrl address = server.address();
        address.setUserName(QStringLiteral("alice"));
        address.setPassword(QStringLiteral("guessed"));
        controller_->start(ffmpegCamera(address.toString()));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 20000);
        const QString text = controller_->status().message;
        QVERIFY2(text.startsWith(QStringLiteral("ffmpeg: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("401 Unauthorized")), qPrintable(text));
        QVERIFY2(text.contains(server.address().toString()), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("guessed")), qPrintable(text)); // never on screen
        QVERIFY(text.endsWith(QStringLiteral("Retrying in 2 s\u2026")));
        QCOMPARE(delays_.pending(), 1);
    }

    // A camera that switches to another resolution mid-stream is shown at its new size, not
    // stretched to the first: ffmpeg stops at the change and is started again at once.
    void resolutionChangeShowsTheNewSize()
    {
        HttpTestServer camera;
        const QByteArray wide = contentsOf(wide_);
        const QByteArray narrow = contentsOf(narrow_);
        int requests = 0;
        camera.setGuard([&](const HttpTestServer::Request&) {
            // The first answer switches sizes; the one after the restart stays narrow.
            return HttpTestServer::body(200, ++requests == 1 ? wide + narrow : narrow,
                                        "video/mp2t");
        });
        QList<QSize> sizes;
        QObject scope;
        connect(controller_.get(), &StreamController::frameChanged, &scope, [&] {
            if (!controller_->frame().isNull() &&
                (sizes.isEmpty() || sizes.last() != controller_->frame().size()))
                sizes.append(controller_->frame().size());
        });
        controller_->start(ffmpegCamera(camera.url(QStringLiteral("/cam.ts")).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 20000);
        QCOMPARE(sizes, (QList<QSize>{QSize(640, 360), QSize(320, 240)}));
        QCOMPARE(requests, 2);
        // The end of the narrow stream is an ordinary end, with retry.
        QVERIFY(controller_->status().message.endsWith(QStringLiteral("Retrying in 2 s\u2026")));
    }

    // A camera that cannot settle on a size: the first change starts ffmpeg again at once, a
    // change soon after that one waits as the back-off waits, and longer each time; a camera
    // that then keeps its size for the window starts over. Its picture stays on show meanwhile.
    void sizeChangesInARowWait()
    {
        QTemporaryDir dir;
        QFile raw(QDir(dir.path()).filePath(QStringLiteral("one.y4m")));
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write("YUV4MPEG2 W64 H48 F15:1 Ip A1:1 C420jpeg\nFRAME\n" +
                  QByteArray(64 * 48 + 2 * 32 * 24, char(128)));
        raw.close();
        // Each start shows a picture, then stops as ffmpeg does at a size change.
        // A camera that settled (the marker "slow") keeps its size for a while before the next.
        const QString program = writeProgram(
            QDir(dir.path()), "cat \"$dir/one.y4m\"\nsleep 0.2\n"
                              "[ -e \"$dir/slow\" ] && sleep 2\n"
                              "echo '[error] av_interleaved_write_frame(): Invalid argument' >&2\n"
                              "exit 1\n");
        makeController(ffmpegAt(program));
        const QString starts = QDir(dir.path()).filePath(QStringLiteral("starts"));
        const auto waitsOf = [&] {
            QList<std::chrono::milliseconds> waits;
            for (const std::chrono::milliseconds wait : delays_.requested()) {
                if (wait != FFmpegPipeline::sizeChangeWindow)
                    waits.append(wait);
            }
            return waits;
        };
        using namespace std::chrono_literals;

        controller_->start(ffmpegCamera(QStringLiteral("rtsp://127.0.0.1:9/cam")));
        // The first change: again at once, and the window opens with that start.
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(starts).size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(waitsOf(), (QList<std::chrono::milliseconds>{2s}), 10000);
        QCOMPARE(linesOf(starts).size(), 2);
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(!controller_->frame().isNull());

        QVERIFY(delays_.fireNext(2s));
        QTRY_COMPARE_WITH_TIMEOUT(waitsOf(), (QList<std::chrono::milliseconds>{2s, 4s}), 10000);
        QCOMPARE(linesOf(starts).size(), 3);
        QVERIFY(delays_.fireNext(4s));
        QTRY_COMPARE_WITH_TIMEOUT(waitsOf(), (QList<std::chrono::milliseconds>{2s, 4s, 8s}), 10000);
        QCOMPARE(controller_->status(), Status::live());

        // A quiet window ends the streak: the next change starts again at once.
        QFile slow(QDir(dir.path()).filePath(QStringLiteral("slow")));
        QVERIFY(slow.open(QIODevice::WriteOnly));
        slow.close();
        QVERIFY(delays_.fireNext(8s));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(starts).size(), 5, 10000);
        QVERIFY(delays_.fireNext(FFmpegPipeline::sizeChangeWindow));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(starts).size(), 6, 10000);
        QCOMPARE(waitsOf(), (QList<std::chrono::milliseconds>{2s, 4s, 8s}));
    }

    // A start on a hardware decoder that ends before its first picture is started again at once
    // in software; the device's complaint is never shown.
    void hardwareStartFallsBackToSoftware()
    {
        RtspServerProcess server;
        QVERIFY(server.start(clip_));
        const std::optional<QString> ffmpeg = FFmpeg::path();
        QVERIFY(ffmpeg);
        QTemporaryDir dir;
        const QString program = writeProgram(
            QDir(dir.path()),
            "case \" $* \" in *\" -hwaccel \"*)\n"
            "  echo '[AVHWDeviceContext @ 0x1] [error] Failed to initialise VAAPI connection: -1 "
            "(unknown libva error).' >&2\n"
            "  echo '[error] Device creation failed: -5.' >&2\n"
            "  exit 1;;\n"
            "esac\n"
            "exec " +
                ffmpeg->toUtf8() + " \"$@\"\n");
        QStringList checked;
        auto hardware = std::make_shared<HardwareDecoding>(
            [] { return QStringList{QStringLiteral("/dev/dri/renderD128")}; },
            [&checked](const QString& node) {
                checked.append(node);
                return true;
            });
        makeController(ffmpegAt(program, hardware));
        QList<Status> statuses;
        QObject scope;
        connect(controller_.get(), &StreamController::statusChanged, &scope,
                [&] { statuses.append(controller_->status()); });
        controller_->start(ffmpegCamera(server.address().toString()));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 20000);
        QCOMPARE(controller_->frame().size(), QSize(640, 360));
        QCOMPARE(checked, QStringList{QStringLiteral("/dev/dri/renderD128")});
        const QStringList starts = linesOf(dir.filePath(QStringLiteral("starts")));
        QCOMPARE(starts.size(), 2);
        QVERIFY(starts[0].contains(QStringLiteral("-hwaccel vaapi -hwaccel_device "
                                                  "/dev/dri/renderD128 ")));
        QVERIFY(!starts[1].contains(QStringLiteral("-hwaccel")));
        for (const Status& status : statuses)
            QVERIFY2(!status.isFailed(), qPrintable(status.message));
        QCOMPARE(delays_.pending(), 0);
    }

    // Output that is not a picture stream, or whose pictures are beyond the ceiling, fails the
    // stream with retry and ends the program.
    void unreadableOutputFails_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("garbage") << QByteArray("HTTP/1.0 200 OK\\r\\n")
                                 << QStringLiteral("ffmpeg sent pictures that Varno cannot read.");
        QTest::newRow("beyond the ceiling")
            << QByteArray("YUV4MPEG2 W8192 H8192 F15:1 C420jpeg\\n")
            << QStringLiteral("The camera sent more than 16 MiB for one picture.");
    }

    void unreadableOutputFails()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString program =
            writeProgram(QDir(dir.path()), "printf '" + output + "'\nexec sleep 30\n");
        makeController(ffmpegAt(program));
        controller_->start(ffmpegCamera(QStringLiteral("rtsp://cam.local/s")));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 10000);
        QCOMPARE(controller_->status().message, Messages::retrying(message, 2));
        const auto programRuns = [] {
            for (const ProcessEntry& child : childrenOf(::getpid())) {
                if (child.name == QLatin1String("ffmpeg") || child.name == QLatin1String("sleep"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(!programRuns());
        QCOMPARE(delays_.pending(), 1);
    }

    // A camera that accepts the connection and then says nothing: the stream fails with
    // Varno's own text within the connecting limit, and its ffmpeg is ended.
    void silentCameraTimesOut_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rtsp") << QStringLiteral("rtsp");
        QTest::newRow("http") << QStringLiteral("http");
    }

    void silentCameraTimesOut()
    {
        QFETCH(QString, scheme);
        QTcpServer silentCamera;
        QVERIFY(silentCamera.listen(QHostAddress::LocalHost));
        ManualDelays limit;
        controller_->setConnectingClock(limit.factory());
        controller_->start(ffmpegCamera(
            QStringLiteral("%1://127.0.0.1:%2/s").arg(scheme).arg(silentCamera.serverPort())));
        QTRY_VERIFY_WITH_TIMEOUT(silentCamera.hasPendingConnections(), 10000);
        QTcpSocket* connection = silentCamera.nextPendingConnection();
        QSignalSpy closed(connection, &QTcpSocket::disconnected);
        const QList<pid_t> running = ffmpegChildrenOf(::getpid());
        QCOMPARE(running.size(), 1);
        QCOMPARE(controller_->status(), Status::connecting());

        QCOMPARE(limit.requested(), QList<std::chrono::milliseconds>{20s});
        QVERIFY(limit.fireNext());
        QCOMPARE(controller_->status(),
                 Status::failed(QStringLiteral(
                     "The camera did not answer within 20 s. Retrying in 2 s\u2026")));
        QTRY_VERIFY(hasEnded(running.first()));
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});
        QTest::qWait(50); // the ended program reports nothing more
        QCOMPARE(controller_->status().message,
                 QStringLiteral("The camera did not answer within 20 s. Retrying in 2 s\u2026"));
        QCOMPARE(delays_.pending(), 1);
    }

    // A program that ignores the request to end is killed, and reaped.
    void stubbornProgramIsKilled()
    {
        std::atomic<int> finished = -1;
        ChildProcess::Handlers handlers;
        handlers.finished = [&finished](int status) { finished = status; };
        QString error;
        auto process = ChildProcess::start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("trap '' TERM; echo ready; while :; do sleep 0.1; done")},
            std::move(handlers), &error);
        QVERIFY2(process, qPrintable(error));
        const pid_t pid = pid_t(process->processId());
        QTest::qWait(300); // let the shell set its trap
        QElapsedTimer clock;
        clock.start();
        process.reset();
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), SIGKILL, 10000);
        QVERIFY(clock.elapsed() >= 1900);
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    }

    // However Varno ends, its ffmpeg ends with it; even one that waits for a silent camera and so
    // never notices that nobody reads its output any more.
    void killedVarnoTakesFFmpegAlong()
    {
        QTcpServer silentCamera;
        QVERIFY(silentCamera.listen(QHostAddress::LocalHost));
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedChannels);
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-ffmpeg-camera"),
                      QStringLiteral("http://127.0.0.1:%1/video").arg(silentCamera.serverPort())});
        QVERIFY(holder.waitForStarted());
        const pid_t holderPid = pid_t(holder.processId());
        QTRY_COMPARE_WITH_TIMEOUT(ffmpegChildrenOf(holderPid).size(), 1, 20000);
        const pid_t ffmpeg = ffmpegChildrenOf(holderPid).first();

        QCOMPARE(::kill(holderPid, SIGKILL), 0);
        QVERIFY(holder.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(ffmpeg), 5000);
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-ffmpeg-camera") == 0)
        return holdFFmpegCamera(argc, argv);
    QCoreApplication app(argc, argv);
    useCNumericLocale();
    TestFFmpegPipeline test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ffmpeg_pipeline.moc"
