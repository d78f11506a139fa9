// Cost of putting one decoded picture on screen, as the popup's views paint it: drawPicture
// into a backing-store-like image, with and without smoothing and mirroring, next to the ways it
// must not be done (an intermediate scaled or mirrored copy per frame).
//
// Sizes: the single view at 400 × 225 from a picture decoded at 400 (1× screen) and at 800
// (2× bound); a grid tile at 198 × 111 and at 299 × 168 from a picture decoded at 960.

#include "stream/picture_drawing.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(200, 160, 60));
    painter.fillRect(image.rect(), gradient);
    return image;
}

struct Case
{
    QSize source;
    QSize box;
};

// Arguments: case index, smooth (0/1), mirror (0/1).
const Case cases[] = {
    {{400, 225}, {400, 225}}, // single view, 1× screen: no scaling at all
    {{800, 450}, {400, 225}}, // single view, pictures bounded at 2× the width
    {{960, 540}, {198, 111}}, // grid tile of five or more
    {{960, 540}, {299, 168}}, // grid tile of two to four
};

void drawFill(benchmark::State& state)
{
    const Case& c = cases[state.range(0)];
    const bool smooth = state.range(1) != 0;
    const bool mirror = state.range(2) != 0;
    const QImage image = picture(c.source.width(), c.source.height());
    QImage target(c.box, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        drawPicture(painter, image, QRectF(target.rect()), true, mirror);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// What drawPicture avoids: a scaled copy per frame, then a plain draw.
void scaledCopy(benchmark::State& state)
{
    const Case& c = cases[state.range(0)];
    const QImage image = picture(c.source.width(), c.source.height());
    QImage target(c.box, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QImage scaled =
            image.scaled(c.box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter painter(&target);
        painter.drawImage(QPointF((c.box.width() - scaled.width()) / 2.0,
                                  (c.box.height() - scaled.height()) / 2.0),
                          scaled);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// What a mirrored draw avoids: a mirrored copy per frame, then the scaled draw.
void mirroredCopy(benchmark::State& state)
{
    const Case& c = cases[state.range(0)];
    const QImage image = picture(c.source.width(), c.source.height());
    QImage target(c.box, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QImage flipped = image.mirrored(true, false);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawPicture(painter, flipped, QRectF(target.rect()), true, false);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(drawFill)
    ->ArgNames({"case", "smooth", "mirror"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(scaledCopy)
    ->ArgName("case")
    ->DenseRange(0, 3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(mirroredCopy)
    ->ArgName("case")
    ->DenseRange(0, 3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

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
