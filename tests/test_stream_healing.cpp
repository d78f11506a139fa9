// Streams that heal by themselves: a live picture that stops changing is marked stale and then
// restarted, whatever keeps the connection busy; a stream waiting for its retry starts at once
// when asked (the network came back).

#include "stream/ffmpeg_pipeline.h"
#include "stream/stream_controller.h"
#include "support/http_test_server.h"
#include "support/jpeg_samples.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/recording_pipelines.h"
#include "support/test_camera_process.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Compared with the status as a whole, so the 2 s in this text has to agree with the 2s the tests
// expect from delays_.requested().
const QString stopped =
    QStringLiteral("The camera stopped sending pictures. Retrying in 2 s\u2026");

CameraSource camera(SourceKind kind, const QString& url)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Shed");
    source.kind = kind;
    source.url = url;
    return source;
}

QImage picture()
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Linux only, through /proc: no stat file means the process is gone. The state letter is looked
// for after the last ')', since the command name may contain spaces and brackets itself: in "12
// (sh) S 1" that bracket is at 6 and the letter at 8. A zombie (Z) counts as ended.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

// Two clocks are at work here: the watch for frozen pictures runs in real time with short limits,
// while retry delays go to delays_ and wait there until a test calls fireNext().
class TestStreamHealing : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

    // Takes its delays from delays_ as init() left it, so it is called within a test, after
    // init(). By default the real pipelines are built; a test passes its own factory to record or
    // replace them.
    void makeController(PipelineFactory pipelines = makePipeline)
    {
        controller_ = std::make_unique<StreamController>(
            nullptr,
            std::make_shared<QSettings>(dir_.filePath(QStringLiteral("s.conf")),
                                        QSettings::IniFormat),
            delays_.factory(), std::move(pipelines));
        // The picture is marked stale at the first limit and the stream ended at the second, so
        // the first has to be the shorter.
        controller_->setWatchTimings({150ms, 600ms});
    }

private Q_SLOTS:
    void initTestCase() { MemoryTokenBackend::install(); }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // A fresh object for each test, because requested() is compared as a whole list.
        delays_ = ManualDelays();
    }

    void cleanup()
    {
        // Still null when a test fails before it has called makeController().
        if (controller_)
            controller_->stop();
        controller_.reset();
    }

    void frozenPictures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("watched");
        QTest::newRow("mjpeg") << int(SourceKind::mjpeg) << true;
        QTest::newRow("ffmpeg") << int(SourceKind::ffmpeg) << true;
        QTest::newRow("snapshot: old pictures are its nature")
            << int(SourceKind::snapshot) << false;
    }

    // Stale first, then ended and started again; a new picture clears the mark.
    void frozenPictures()
    {
        QFETCH(int, kind);
        QFETCH(bool, watched);
        RecordingPipelines pipelines;
        makeController(pipelines.factory());
        controller_->start(camera(SourceKind(kind), QStringLiteral("http://cam.local/s")));
        QTRY_VERIFY(pipelines.last());
        // Held separately, because last() names the new pipeline after the restart while the
        // checks below still need the ended one.
        const auto first = pipelines.records().last();
        first->context.sink.deliver(picture());
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(!controller_->stale());

        if (!watched) {
            // 300 ms past the 600 ms limit, so both the mark and the restart would have shown by
            // now.
            QTest::qWait(900);
            QVERIFY(!controller_->stale());
            QCOMPARE(controller_->status(), Status::live());
            return;
        }
        QTRY_VERIFY(controller_->stale());
        QCOMPARE(controller_->status(), Status::live());
        // The new picture also starts the watch afresh; from here on nothing is delivered, so the
        // stream runs into the second limit.
        first->context.sink.deliver(picture());
        QVERIFY(!controller_->stale());

        QTRY_COMPARE(controller_->status(), Status::failed(stopped));
        QVERIFY(!first->alive);
        QVERIFY(!controller_->stale());
        QVERIFY(!controller_->frame().isNull()); // the last picture stays under the failure
        // The old sink still works after its pipeline is gone. Its report must neither replace the
        // status nor ask for a second retry, hence the single 2s below.
        first->context.sink.postError(QStringLiteral("late report of the ended stream"), true);
        QTest::qWait(50);
        QCOMPARE(controller_->status(), Status::failed(stopped));
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});

        QVERIFY(delays_.fireNext());
        QTRY_COMPARE(pipelines.records().size(), 2);
        pipelines.records().last()->context.sink.deliver(picture());
        QCOMPARE(controller_->status(), Status::live());
    }

    // Bytes keep coming, but none of them makes a picture: the connection alone would never end.
    void bytesWithoutPictures()
    {
        const QByteArray real = encodeJpeg(picture());
        QList<QByteArray> parts{real};
        // At one part every 30 ms, 400 parts keep the connection busy for about 12 s, far beyond
        // the 600 ms limit.
        for (int i = 0; i < 400; ++i)
            parts.append(QByteArray(2000, 'x'));
        HttpTestServer server;
        server.route("/s", HttpTestServer::mjpeg(parts, 30ms));
        makeController();
        controller_->start(camera(SourceKind::mjpeg, server.url(QStringLiteral("/s")).toString()));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::failed(stopped), 10000);

        // Changed before the retry fires, so that the new connection gets the answer with nothing
        // but pictures.
        server.route("/s", HttpTestServer::mjpeg({real}, 30ms));
        QVERIFY(delays_.fireNext());
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 10000);
    }

    // ffmpeg hangs on a silent camera: it is ended, and its end reports nothing of its own.
    void hungFFmpegIsEndedAndStartedAgain()
    {
        QTemporaryDir dir;
        // One raw picture, as ffmpeg writes them for Varno: a stream header, then the picture.
        QFile raw(dir.filePath(QStringLiteral("one.y4m")));
        QVERIFY(raw.open(QIODevice::WriteOnly));
        // The picture's size follows from the header: 64 * 48 = 3072 bytes of brightness and two
        // colour planes of 32 * 24 = 768, together 4608. With fewer bytes the frame would stay
        // incomplete.
        raw.write("YUV4MPEG2 W64 H48 F15:1 Ip A1:1 C420jpeg\nFRAME\n" +
                  QByteArray(64 * 48 + 2 * 32 * 24, char(128)));
        raw.close();
        const QString script = dir.filePath(QStringLiteral("ffmpeg"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The pid is written before the picture, so it can be read once the stream is live. exec
        // lets sleep take over the shell's pid; without it, ending that pid would leave sleep
        // behind.
        file.write("#!/bin/sh\n"
                   "cd \"$(dirname \"$0\")\"\n"
                   "echo $$ > pid\n"
                   "cat one.y4m\n"
                   "exec sleep 60\n");
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);

        makeController([script](PipelineContext context) -> std::unique_ptr<Pipeline> {
            return std::make_unique<FFmpegPipeline>(std::move(context),
                                                    [script] { return std::optional(script); });
        });
        controller_->start(camera(SourceKind::ffmpeg, QStringLiteral("rtsp://cam.local/s")));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 10000);
        QFile pidFile(dir.filePath(QStringLiteral("pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(isRunning(pid));

        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::failed(stopped), 10000);
        // The status may change before the process is gone. The waits add up to 25 s at most, so
        // sleep 60 cannot have ended by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), 5000);
        // Time for a report of the process's end to arrive, which must change neither the status
        // nor the list of delays.
        QTest::qWait(100);
        QCOMPARE(controller_->status(), Status::failed(stopped));
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});
    }

    // A camera that was down comes back as soon as the network does, not at its next retry.
    void retryNowAfterTheServerIsBack()
    {
        // Finds a free port and gives it up again: the first connection is refused, and the camera
        // process can take the same port later.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        const QString address = QStringLiteral("http://127.0.0.1:%1/stream.mjpeg").arg(port);

        makeController();
        // Replaces the short limits of makeController(), which a real camera process could exceed.
        controller_->setWatchTimings({});
        controller_->start(camera(SourceKind::mjpeg, address));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 10000);
        QCOMPARE(delays_.pending(), 1);

        // Hides the function camera() from here on, so the source has to be made above.
        TestCameraProcess camera;
        QVERIFY(camera.start({QStringLiteral("--port"), QString::number(port)}));
        QTest::qWait(500);
        QVERIFY(controller_->status().isFailed()); // nothing said: it waits for its retry

        controller_->retryNow();
        // The waiting retry is gone as well; left in place, it could start the stream a second
        // time.
        QCOMPARE(delays_.pending(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 2000);
    }
};

VARNO_TEST_MAIN(TestStreamHealing)
#include "test_stream_healing.moc"
