#include "app/frame_stats.h"

#include "stream/stream_controller.h"
#include "viewer/viewer.h"

#include <QEvent>
#include <QFile>
#include <QTextStream>
#include <QWidget>

FrameStats::FrameStats(Viewer& viewer, QString path, QObject* parent)
    : QObject(parent), viewer_(viewer), path_(std::move(path))
{
    clock_.start();
    watch(&viewer_.single());
    connect(&viewer_, &Viewer::tilesChanged, this, [this] {
        for (const Viewer::Tile& tile : viewer_.tiles())
            watch(tile.stream);
    });
}

FrameStats::~FrameStats()
{
    write();
}

void FrameStats::timeFrom(QWidget& window)
{
    window.installEventFilter(this);
}

bool FrameStats::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Show)
        shownMs_ = clock_.elapsed();
    return false;
}

void FrameStats::watch(StreamController* stream)
{
    if (watched_.contains(stream))
        return;
    watched_.insert(stream);
    connect(stream, &QObject::destroyed, this, [this, stream] { watched_.remove(stream); });
    connect(stream, &StreamController::frameChanged, this, [this, stream] { count(*stream); });
}

void FrameStats::count(const StreamController& stream)
{
    if (stream.frame().isNull() || !stream.source())
        return;
    Count& entry = counts_[stream.source()->id];
    const qint64 now = clock_.elapsed();
    if (entry.pictures++ == 0) {
        entry.firstMs = now;
        entry.firstAfterShownMs = shownMs_ >= 0 ? now - shownMs_ : -1;
    }
    entry.lastMs = now;
    entry.name = stream.source()->name;
}

void FrameStats::write() const
{
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning("Varno: cannot write the picture counts: %s", qPrintable(file.errorString()));
        return;
    }
    QTextStream out(&file);
    for (const Count& entry : counts_)
        out << entry.pictures << '\t' << double(entry.lastMs - entry.firstMs) / 1000.0 << '\t'
            << entry.name << '\t' << entry.firstAfterShownMs << '\n';
}
