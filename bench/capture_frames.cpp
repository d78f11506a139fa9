// What a local camera's pictures cost on their way to the screen: converting one 1280x720 frame,
// in the formats a capture sink hands out, into a paintable image with libyuv
// (imageFromVideoFrame) next to Qt's own QVideoFrame::toImage(), in the same run. Every
// iteration converts a frame it has not seen before, as a camera delivers them, so nothing
// cached is measured; making that frame is not timed. Times are process CPU time, so any helper
// threads of Qt's conversion are charged in full.

#include "stream/video_frame_image.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QVideoFrame>

#include <array>
#include <cstring>

namespace {

constexpr std::array formats{QVideoFrameFormat::Format_YUYV, QVideoFrameFormat::Format_NV12,
                             QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_BGRA8888};

// A 1280x720 frame of a moving gradient, so that no two frames are alike.
QVideoFrame syntheticFrame(QVideoFrameFormat::PixelFormat format, int number)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(1280, 720), format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        uchar* bits = frame.bits(plane);
        const int size = frame.mappedBytes(plane);
        for (int i = 0; i < size; ++i)
            bits[i] = uchar((i >> 3) + number * 7 + plane * 50);
    }
    frame.unmap();
    return frame;
}

template <typename Convert> void run(benchmark::State& state, Convert convert)
{
    const auto format = formats.at(state.range(0));
    int number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame frame = syntheticFrame(format, ++number);
        state.ResumeTiming();
        QImage image = convert(frame);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void libyuv(benchmark::State& state)
{
    run(state, [](const QVideoFrame& frame) { return imageFromVideoFrame(frame); });
}

void toImage(benchmark::State& state)
{
    run(state, [](const QVideoFrame& frame) { return frame.toImage(); });
}

// Named by format: 0 YUYV, 1 NV12, 2 I420, 3 BGRA.
BENCHMARK(libyuv)->ArgName("format")->DenseRange(0, 3)->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(toImage)->ArgName("format")->DenseRange(0, 3)->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
