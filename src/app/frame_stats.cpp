/*
 * Keeps one record per camera id, filled from two sides: stream signals count the pictures that
 * arrive, and an event filter on the application sees windows show and pictures being painted. All
 * times come from one clock started in the constructor, and shownMs_ holds the latest showing, or
 * -1 before the first. Each showing restarts the two "latest" fields while the totals run on. The
 * destructor writes the file.
 */
#include "app/frame_stats.h"

#include "popover/video_content.h"
#include "stream/stream_controller.h"
#include "viewer/viewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTextStream>
#include <QWidget>

FrameStats::FrameStats(Viewer& viewer, QString path, QObject* parent)
    : QObject(parent), viewer_(viewer), path_(std::move(path))
{
    clock_.start();
    watch(&viewer_.single());
    // The signal brings the whole list of tiles, old ones included; watch() skips those it already
    // knows.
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
    // The paints of every picture widget pass by here, wherever they sit in the window.
    if (windows_.isEmpty())
        QCoreApplication::instance()->installEventFilter(this);
    windows_.insert(&window);
    // A pointer left in the set could later match another object made at the same address.
    connect(&window, &QObject::destroyed, this, [this, &window] { windows_.remove(&window); });
}

bool FrameStats::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && windows_.contains(watched))
        shown();
    else if (event->type() == QEvent::Paint)
        painted(*watched);
    // False lets every event go on to its receiver; this filter only looks.
    return false;
}

void FrameStats::shown()
{
    // firstAfterShownMs is left alone, as it belongs to the camera's very first picture.
    shownMs_ = clock_.elapsed();
    for (Count& entry : counts_) {
        entry.paintAfterLatestShowMs = -1;
        entry.pictureAfterLatestShowMs = -1;
    }
}

void FrameStats::painted(const QObject& widget)
{
    const auto* content = qobject_cast<const VideoContent*>(&widget);
    if (!content || shownMs_ < 0 || !content->stream() || !content->stream()->source() ||
        !content->hasPicture())
        return;
    // A remembered picture can be painted before a new one arrives, so this may create the entry
    // ahead of count().
    Count& entry = counts_[content->stream()->source()->id];
    // Only the first paint after a showing counts: shown at 5000 and painted at 5040 gives 40, and
    // later paints leave it.
    if (entry.paintAfterLatestShowMs < 0)
        entry.paintAfterLatestShowMs = clock_.elapsed() - shownMs_;
}

void FrameStats::watch(StreamController* stream)
{
    if (watched_.contains(stream))
        return;
    watched_.insert(stream);
    connect(stream, &QObject::destroyed, this, [this, stream] { watched_.remove(stream); });
    connect(stream, &StreamController::frameChanged, this, [this, stream] { count(*stream); });
    // A played stream draws its pictures itself: its first one is there once the player is
    // ready, and it counts as one picture.
    connect(stream, &StreamController::playerReadyChanged, this, [this, stream] {
        if (stream->playerReady())
            count(*stream);
    });
}

void FrameStats::count(const StreamController& stream)
{
    // A cleared frame is no picture, and without a source there is no id to count under.
    if ((stream.frame().isNull() && !stream.playerReady()) || !stream.source())
        return;
    Count& entry = counts_[stream.source()->id];
    const qint64 now = clock_.elapsed();
    // With a showing at 1000 and pictures at 1200 and 3200, firstAfterShownMs is 200 and write()
    // gives 2 seconds from first to last.
    if (entry.pictures++ == 0) {
        entry.firstMs = now;
        entry.firstAfterShownMs = shownMs_ >= 0 ? now - shownMs_ : -1;
    }
    if (entry.pictureAfterLatestShowMs < 0 && shownMs_ >= 0)
        entry.pictureAfterLatestShowMs = now - shownMs_;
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
    // QHash has no fixed order, so readers must find a camera by its name, not by its line.
    for (const Count& entry : counts_)
        out << entry.pictures << '\t' << double(entry.lastMs - entry.firstMs) / 1000.0 << '\t'
            << entry.name << '\t' << entry.firstAfterShownMs << '\t' << entry.paintAfterLatestShowMs
            << '\t' << entry.pictureAfterLatestShowMs << '\n';
}
