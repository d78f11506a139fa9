// Cost of the frame pipeline's two hot paths, each next to a yardstick measured in the same run:
// cutting pictures out of a multipart stream next to a bare memchr scan for 0xFF over the same
// bytes, and decodeImage at display size next to the straightforward way (TurboJPEG at the
// smallest eighth-scale that covers the bound, then QImage::scaled smoothly). Times are process
// CPU time, so Qt's threaded smooth scaling is charged in full.
//
//   bench_frames [--frames=DIR] [benchmark flags]   frames are made with ffmpeg in DIR (reused when
//                                                   present) or in a temporary folder
//   bench_frames --frames=DIR --once=OP             one OP (decode800, reference800, decode960,
//                                                   reference960, parser, memchr) between
//                                                   callgrind's start and stop requests, for
//                                                   instruction counts
//
// The allocator is tuned as in Varno; VARNO_BENCH_UNTUNED=1 leaves glibc's defaults.

#include "frames/decode_image.h"
#include "frames/jpeg_stream_parser.h"
#include "platform/memory_tuning.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <turbojpeg.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr int streamPictures = 300;
constexpr qsizetype chunkSize = 64 * 1024;

struct Frames
{
    QByteArray newest1080;
    QByteArray newest720;
    QByteArray multipart;
};

bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(600'000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

QString framePath(const QDir& dir, const QString& prefix, int number)
{
    return dir.filePath(QStringLiteral("%1-%2.jpg").arg(prefix).arg(number, 3, 10, QChar('0')));
}

// Noisy test pictures at -q:v 5, as a busy camera scene would give.
bool makeFrames(const QDir& dir, const QString& prefix, const QString& size, int count)
{
    if (QFile::exists(framePath(dir, prefix, count))) {
        return true;
    }
    return runFfmpeg({"-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=size=%1:rate=25,noise=alls=20:allf=t+u").arg(size),
                      "-frames:v", QString::number(count), "-q:v", "5", "-f", "image2",
                      dir.filePath(prefix + QStringLiteral("-%03d.jpg"))});
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The multipart body is only built when the stream benchmarks need it.
std::optional<Frames> loadFrames(const QDir& dir, bool withStream)
{
    if (!makeFrames(dir, QStringLiteral("f1080"), QStringLiteral("1920x1080"), streamPictures) ||
        !makeFrames(dir, QStringLiteral("f720"), QStringLiteral("1280x720"), 10)) {
        return std::nullopt;
    }
    Frames frames;
    frames.newest1080 = readFile(framePath(dir, QStringLiteral("f1080"), streamPictures));
    frames.newest720 = readFile(framePath(dir, QStringLiteral("f720"), 10));
    for (int i = 1; withStream && i <= streamPictures; ++i) {
        const QByteArray picture = readFile(framePath(dir, QStringLiteral("f1080"), i));
        if (picture.isEmpty()) {
            return std::nullopt;
        }
        frames.multipart += "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                            QByteArray::number(picture.size()) + "\r\n\r\n" + picture + "\r\n";
    }
    return frames.newest1080.isEmpty() || frames.newest720.isEmpty() ? std::nullopt
                                                                     : std::optional(frames);
}

QSize boundedSize(QSize size, int bound)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= bound) {
        return size;
    }
    const auto shorter = [&](int side) { return int(std::lround(double(side) * bound / longer)); };
    return size.width() >= size.height() ? QSize(bound, shorter(size.height()))
                                         : QSize(shorter(size.width()), bound);
}

// The yardstick: TurboJPEG at the smallest scaling factor whose longer side still covers the
// bound, then Qt's smooth scaling to the bound.
class Reference
{
public:
    QImage decode(const QByteArray& jpeg, int bound)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        if (tjDecompressHeader3(handle_.get(), bytes, jpeg.size(), &width, &height, &subsampling,
                                &colorspace) != 0) {
            return {};
        }
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        tjscalingfactor best{1, 1};
        for (int i = 0; i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num * best.denom < best.num * f.denom &&
                std::max(TJSCALED(width, f), TJSCALED(height, f)) >= bound) {
                best = f;
            }
        }
        QImage image(TJSCALED(width, best), TJSCALED(height, best), QImage::Format_RGB32);
        if (tjDecompress2(handle_.get(), bytes, jpeg.size(), image.bits(), image.width(),
                          int(image.bytesPerLine()), image.height(), TJPF_BGRX, 0) != 0) {
            return {};
        }
        const QSize target = boundedSize({width, height}, bound);
        return image.size() == target
                   ? image
                   : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

private:
    std::unique_ptr<void, int (*)(tjhandle)> handle_{tjInitDecompress(), tjDestroy};
};

// A candidate that was measured and not chosen: Qt's JPEG plugin with a scaled size.
QImage readerScaled(const QByteArray& jpeg, int bound)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setScaledSize(boundedSize(reader.size(), bound));
    return reader.read();
}

// Feeds the whole body in chunks of the given size; returns the number of pictures.
qsizetype parseStream(QByteArrayView body, qsizetype chunk)
{
    JPEGStreamParser parser;
    qsizetype pictures = 0;
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        pictures += parser.feed(body.sliced(at, std::min(chunk, body.size() - at))).size();
    }
    return pictures;
}

qsizetype countMarkerBytes(QByteArrayView body)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(body.data());
    const auto* end = begin + body.size();
    qsizetype found = 0;
    for (const unsigned char* at = begin;
         (at = static_cast<const unsigned char*>(std::memchr(at, 0xFF, end - at))); ++at) {
        ++found;
    }
    return found;
}

void parser(benchmark::State& state, const Frames& frames)
{
    const QByteArrayView body(frames.multipart);
    for (auto _ : state) {
        if (parseStream(body, state.range(0)) != streamPictures) {
            state.SkipWithError("the parser lost pictures");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

void memchrScan(benchmark::State& state, const Frames& frames)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(countMarkerBytes(frames.multipart));
    }
    state.SetBytesProcessed(state.iterations() * frames.multipart.size());
}

template <typename Decode>
void decodeBench(benchmark::State& state, const QByteArray& jpeg, int bound, Decode decode)
{
    const QSize expected = decode(jpeg, bound).size();
    if (std::max(expected.width(), expected.height()) != bound) {
        state.SkipWithError("wrong size");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(jpeg, bound));
    }
}

// One eighth-scale of plain TurboJPEG, to show what each factor costs.
void turboScale(benchmark::State& state, const QByteArray& jpeg)
{
    const tjscalingfactor factor{int(state.range(0)), 8};
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    tjDecompressHeader3(handle.get(), bytes, jpeg.size(), &width, &height, &subsampling,
                        &colorspace);
    QImage image(TJSCALED(width, factor), TJSCALED(height, factor), QImage::Format_RGB32);
    for (auto _ : state) {
        tjDecompress2(handle.get(), bytes, jpeg.size(), image.bits(), image.width(),
                      int(image.bytesPerLine()), image.height(), TJPF_BGRX, 0);
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()).toStdString());
}

// The one operation callgrind counts; everything it needs is warmed up before.
int once(const QString& op, const Frames& frames)
{
    if (op == QStringLiteral("parser") || op == QStringLiteral("memchr")) {
        const auto run = [&] {
            return op == QStringLiteral("parser") ? parseStream(frames.multipart, chunkSize)
                                                  : countMarkerBytes(frames.multipart);
        };
        run();
        CALLGRIND_START_INSTRUMENTATION;
        const qsizetype count = run();
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("%s %lld\n", qPrintable(op), static_cast<long long>(count));
        return 0;
    }
    Reference reference;
    const bool is800 = op.endsWith(QStringLiteral("800"));
    const QByteArray& jpeg = is800 ? frames.newest1080 : frames.newest720;
    const int bound = is800 ? 800 : 960;
    const auto run = [&] {
        return op.startsWith(QStringLiteral("decode")) ? decodeImage(jpeg, bound)
                                                       : reference.decode(jpeg, bound);
    };
    if (run().isNull() || run().isNull()) {
        return 1;
    }
    CALLGRIND_START_INSTRUMENTATION;
    const QImage image = run();
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s %dx%d\n", qPrintable(op), image.width(), image.height());
    return image.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does; VARNO_BENCH_UNTUNED=1 measures glibc's defaults for comparison.
    if (qEnvironmentVariableIsEmpty("VARNO_BENCH_UNTUNED"))
        tuneAllocatorForFrames();
    QCoreApplication app(argc, argv);
    QString framesDir, onceOp;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QStringLiteral("--frames="))) {
            framesDir = arg.mid(9);
        } else if (arg.startsWith(QStringLiteral("--once="))) {
            onceOp = arg.mid(7);
        } else {
            rest.push_back(argv[i]);
        }
    }

    QTemporaryDir scratch;
    QDir dir(framesDir.isEmpty() ? scratch.path() : framesDir);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    const bool withStream = onceOp.isEmpty() || onceOp == QStringLiteral("parser") ||
                            onceOp == QStringLiteral("memchr");
    const std::optional<Frames> frames = loadFrames(dir, withStream);
    if (!frames) {
        std::fprintf(stderr, "could not make the test pictures with ffmpeg\n");
        return 1;
    }
    if (!onceOp.isEmpty()) {
        return once(onceOp, *frames);
    }

    const Frames& f = *frames;
    for (const qsizetype chunk : {qsizetype(4096), chunkSize}) {
        benchmark::RegisterBenchmark("parser/multipart_300", parser, f)
            ->Arg(chunk)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("memchr/multipart_300", memchrScan, f)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);

    static Reference reference;
    const auto referenceDecode = [](const QByteArray& jpeg, int bound) {
        return reference.decode(jpeg, bound);
    };
    const struct
    {
        const char* suffix;
        const QByteArray* jpeg;
        int bound;
    } cases[] = {{"1080p_to_800", &f.newest1080, 800}, {"720p_to_960", &f.newest720, 960}};
    for (const auto& c : cases) {
        const std::string suffix = c.suffix;
        benchmark::RegisterBenchmark(
            ("decode/" + suffix).c_str(),
            [c](benchmark::State& s) {
                decodeBench(s, *c.jpeg, c.bound,
                            [](QByteArrayView jpeg, std::optional<int> bound) {
                                return decodeImage(jpeg, bound);
                            });
            })
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("reference/" + suffix).c_str(),
                                     [c, referenceDecode](benchmark::State& s) {
                                         decodeBench(s, *c.jpeg, c.bound, referenceDecode);
                                     })
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(
            ("candidate_qimagereader/" + suffix).c_str(),
            [c](benchmark::State& s) { decodeBench(s, *c.jpeg, c.bound, readerScaled); })
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("turbojpeg_eighths/1080p", turboScale, f.newest1080)
        ->DenseRange(1, 8)
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMicrosecond);

    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
