// ffmpeg cameras: the lookup of the program, its argument list, the last line of its error output,
// and whole streams with the real ffmpeg reading varno-testcam and a real RTSP server.

#include "platform/c_numeric_locale.h"
#include "platform/child_process.h"
#include "platform/ffmpeg_locations.h"
#include "sources/ffmpeg.h"
#include "stream/ffmpeg_pipeline.h"
#include "stream/last_line.h"
#include "stream/stream_controller.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/rtsp_server_process.h"
#include "support/test_camera_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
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

PipelineFactory ffmpegAt(const std::optional<QString>& program)
{
    return [program](PipelineContext context) -> std::unique_ptr<Pipeline> {
        return std::make_unique<FFmpegPipeline>(std::move(context), [program] { return program; });
    };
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
        QTest::addColumn<QStringList>("expected");

        const QStringList start{"-hide_banner", "-loglevel", "error",  "-nostdin",
                                "-fflags",      "nobuffer",  "-flags", "low_delay"};
        const auto end = [](const QString& address, const QString& width) {
            return QStringList{
                "-i", address, "-an",  "-vf", "scale='min(" + width + ",iw)':-2,fps=15",
                "-f", "mjpeg", "-q:v", "5",   "pipe:1"};
        };
        // A socket time-out of its own for protocols whose "-timeout" is one; never for others.
        const QStringList timeout{"-timeout", "30000000"};
        const QStringList tcp{"-rtsp_transport", "tcp"};
        const QString rtsp = QStringLiteral("rtsp://admin:pw@cam.local/stream1");
        QTest::newRow("rtsp at 960") << rtsp << 960 << start + tcp + timeout + end(rtsp, "960");
        QTest::newRow("rtsp without a bound")
            << rtsp << 0 << start + tcp + timeout + end(rtsp, "1280");
        const QString rtsps = QStringLiteral("rtsps://cam.local/s");
        QTest::newRow("rtsps") << rtsps << 640 << start + tcp + timeout + end(rtsps, "640");
        // The local relay's address, which stands for an http(s) camera.
        const QString relay = QStringLiteral("http://127.0.0.1:8554/0123abcd/video.m3u8");
        QTest::newRow("http") << relay << 960 << start + timeout + end(relay, "960");
        const QString https = QStringLiteral("https://cam.local/video.m3u8");
        QTest::newRow("https") << https << 960 << start + timeout + end(https, "960");
        // ffmpeg 5.1 reads rtmp's "-timeout" as "listen for this long".
        const QString rtmp = QStringLiteral("rtmp://cam.local/live/1");
        QTest::newRow("rtmp") << rtmp << 960 << start + end(rtmp, "960");
        const QString udp = QStringLiteral("udp://239.0.0.1:1234");
        QTest::newRow("udp") << udp << 960 << start + end(udp, "960");
        const QString file = QStringLiteral("/srv/cam.mkv");
        QTest::newRow("a file") << file << 960 << start + end(file, "960");
        const QString httpNamed = QStringLiteral("http-cam.mkv");
        QTest::newRow("a file named like a scheme")
            << httpNamed << 960 << start + end(httpNamed, "960");
    }

    void argumentList()
    {
        QFETCH(QString, address);
        QFETCH(int, maxPixelSize);
        QFETCH(QStringList, expected);
        const std::optional<int> bound = maxPixelSize ? std::optional(maxPixelSize) : std::nullopt;
        QCOMPARE(FFmpegPipeline::arguments(address, bound), expected);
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
