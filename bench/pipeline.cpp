// Cost of the whole road of a picture (network, framing, decoding at display size, hand-off to the
// GUI thread) per delivered frame, next to the cost of decoding alone, in one run.
//
// Needs varno-testcam; both benchmarks count the CPU time of this whole process.

#include "frames/decode_image.h"
#include "platform/memory_tuning.h"
#include "sources/camera_source.h"
#include "stream/stream_controller.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int boundPixels = 800;

// One camera for the whole run: 1920x1080 at 30 pictures per second.
class TestCamera
{
public:
    bool start()
    {
        process_.setProgram(QStringLiteral(VARNO_TESTCAM_PATH));
        process_.setArguments({QStringLiteral("--port"), QStringLiteral("0"),
                               QStringLiteral("--size"), QStringLiteral("1920x1080"),
                               QStringLiteral("--fps"), QStringLiteral("30")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        QByteArray firstLine;
        while (!firstLine.contains('\n') && process_.waitForReadyRead(10000))
            firstLine += process_.readAll();
        const QString line = QString::fromUtf8(firstLine);
        const auto stream = QRegularExpression(QStringLiteral("(http://\\S+/stream\\.mjpeg)")).match(line);
        const auto snapshot = QRegularExpression(QStringLiteral("(http://\\S+/snapshot\\.jpg)")).match(line);
        streamURL_ = stream.captured(1);
        snapshotURL_ = snapshot.captured(1);
        return !streamURL_.isEmpty() && !snapshotURL_.isEmpty();
    }

    ~TestCamera()
    {
        process_.terminate();
        process_.waitForFinished(3000);
    }

    QString streamURL() const { return streamURL_; }
    QString snapshotURL() const { return snapshotURL_; }

private:
    QProcess process_;
    QString streamURL_;
    QString snapshotURL_;
};

TestCamera* camera = nullptr;

QByteArray fetch(const QString& url)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->readAll();
}

void BM_DecodeOnly(benchmark::State& state)
{
    const QByteArray jpeg = fetch(camera->snapshotURL());
    if (jpeg.isEmpty()) {
        state.SkipWithError("no snapshot from varno-testcam");
        return;
    }
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        QImage image = decodeImage(jpeg, boundPixels);
        benchmark::DoNotOptimize(image);
    }
    // Every run reports the same counters (the CSV needs them): here, decodes per second.
    state.counters["fps"] = double(state.iterations()) / (double(wall.nsecsElapsed()) / 1e9);
}
BENCHMARK(BM_DecodeOnly)->MeasureProcessCPUTime()->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_Pipeline(benchmark::State& state)
{
    StreamController controller;
    controller.setMaxPixelSize(boundPixels);
    CameraSource source;
    source.id = QUuid::createUuid();
    source.kind = SourceKind::mjpeg;
    source.url = camera->streamURL();

    QEventLoop loop;
    QObject::connect(&controller, &StreamController::frameChanged, &loop, &QEventLoop::quit);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] { loop.exit(1); });

    const auto nextFrame = [&] {
        watchdog.start(10000);
        return loop.exec() == 0;
    };

    controller.start(source);
    if (!nextFrame()) { // connected and decoding before the clock starts
        state.SkipWithError("no picture from varno-testcam");
        return;
    }
    QElapsedTimer wall;
    wall.start();
    int64_t delivered = 0;
    for (auto _ : state) {
        if (!nextFrame()) {
            state.SkipWithError("the stream stopped");
            break;
        }
        ++delivered;
    }
    state.counters["fps"] = double(delivered) / (double(wall.nsecsElapsed()) / 1e9);
    if (controller.frame().width() != boundPixels)
        state.SkipWithError("pictures are not at the bound");
    controller.stop();
}
BENCHMARK(BM_Pipeline)->MeasureProcessCPUTime()->UseRealTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // As the program does; VARNO_BENCH_UNTUNED=1 measures glibc's defaults for comparison.
    if (qEnvironmentVariableIsEmpty("VARNO_BENCH_UNTUNED"))
        tuneAllocatorForFrames();
    QCoreApplication app(argc, argv);
    QTemporaryDir settingsHome; // the aspect preference must not reach the user's settings
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toUtf8());

    TestCamera testCamera;
    if (!testCamera.start()) {
        std::fprintf(stderr, "varno-testcam did not start\n");
        return 1;
    }
    camera = &testCamera;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
