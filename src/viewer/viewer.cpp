#include "viewer/viewer.h"

#include "sources/source_store.h"
#include "stream/stream_controller.h"

#include <limits>

Viewer::Viewer(SourceStore& store, Preferences preferences, ControllerFactory makeController,
               QObject* parent)
    : QObject(parent), store_(store), preferences_(std::move(preferences)),
      makeController_(std::move(makeController)), pictures_(store)
{
    single_ = this->makeController();
    mode_ = preferences_.gridMode() ? Mode::grid : Mode::single;

    // A new selection is applied on the next turn of the event loop.
    lastSelectedID_ = store_.selectedID();
    connect(&store_, &SourceStore::selectedIDChanged, this, [this] {
        const std::optional<QUuid> id = store_.selectedID();
        if (id == lastSelectedID_)
            return;
        lastSelectedID_ = id;
        QMetaObject::invokeMethod(this, &Viewer::sync, Qt::QueuedConnection);
    });

    // Typing in a settings field restarts an edited camera once, after the last keystroke.
    listChanged_.setSingleShot(true);
    listChanged_.setInterval(listDebounce);
    connect(&listChanged_, &QTimer::timeout, this, &Viewer::sync);
    connect(&store_, &SourceStore::sourcesChanged, &listChanged_, qOverload<>(&QTimer::start));
}

Viewer::~Viewer() = default;

QString Viewer::rawValue(Mode mode)
{
    return mode == Mode::grid ? QStringLiteral("grid") : QStringLiteral("single");
}

void Viewer::retryNow()
{
    single_->retryNow();
    for (const Tile& tile : std::as_const(tiles_))
        tile.stream->retryNow();
}

StreamController* Viewer::makeController()
{
    StreamController* controller =
        makeController_ ? makeController_(this) : new StreamController(this, preferences_);
    pictures_.follow(*controller);
    return controller;
}

void Viewer::setMode(Mode mode)
{
    const bool changed = mode != mode_;
    mode_ = mode;
    preferences_.setGridMode(mode == Mode::grid);
    if (changed)
        Q_EMIT modeChanged();
    sync();
}

int Viewer::singlePixelSize() const
{
    const double bound = preferences_.popoverWidth() * pixelRatio_;
    if (bound >= double(std::numeric_limits<int>::max()))
        return int(Preferences::defaultPopoverWidth) * pixelRatio_;
    return std::max(1, int(bound));
}

void Viewer::focus(const QUuid& id)
{
    store_.setSelectedID(id);
    setMode(Mode::single);
}

void Viewer::sync()
{
    if (!visible_) {
        single_->stop();
        for (const Tile& tile : std::as_const(tiles_))
            tile.stream->stop();
        if (!tiles_.isEmpty())
            setTiles({});
        return;
    }
    if (mode_ == Mode::single)
        syncSingle();
    else
        syncGrid();
}

void Viewer::syncSingle()
{
    if (!tiles_.isEmpty())
        setTiles({});

    const std::optional<CameraSource> selected = store_.selected();
    single_->setMaxPixelSize(singlePixelSize());
    if (single_->source() != selected || single_->status() == Status::idle())
        single_->start(selected);
}

void Viewer::syncGrid()
{
    single_->stop();

    QList<Tile> next;
    const QList<CameraSource> cameras = store_.gridSources();
    next.reserve(cameras.size());
    for (const CameraSource& camera : cameras) {
        const auto kept = std::find_if(tiles_.cbegin(), tiles_.cend(),
                                       [&](const Tile& tile) { return tile.source == camera; });
        if (kept != tiles_.cend() &&
            std::none_of(next.cbegin(), next.cend(),
                         [&](const Tile& tile) { return tile.stream == kept->stream; })) {
            next.append(*kept);
            continue;
        }
        StreamController* controller = makeController();
        controller->setMaxPixelSize(gridPixelSize);
        controller->setGridStream(true);
        controller->start(camera);
        next.append({camera, controller});
    }
    setTiles(std::move(next));
}

void Viewer::setTiles(QList<Tile> tiles)
{
    QList<StreamController*> obsolete;
    for (const Tile& tile : std::as_const(tiles_)) {
        const bool kept = std::any_of(tiles.cbegin(), tiles.cend(),
                                      [&](const Tile& t) { return t.stream == tile.stream; });
        if (!kept) {
            tile.stream->stop();
            obsolete.append(tile.stream);
        }
    }
    tiles_ = std::move(tiles);
    Q_EMIT tilesChanged();
    // Views may still hold the old controllers until they have rebuilt.
    for (StreamController* controller : std::as_const(obsolete))
        controller->deleteLater();
}
