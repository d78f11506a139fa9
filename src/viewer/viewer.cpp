#include "viewer/viewer.h"

#include "sources/source_store.h"
#include "stream/stream_controller.h"

#include <limits>

namespace {

std::optional<CameraSource> cameraOf(const SourceStore& store, const QUuid& id)
{
    for (const CameraSource& camera : store.sources()) {
        if (camera.id == id)
            return camera;
    }
    return std::nullopt;
}

} // namespace

Viewer::Viewer(SourceStore& store, Preferences preferences, ControllerFactory makeController,
               QObject* parent)
    : QObject(parent), store_(store), preferences_(std::move(preferences)),
      makeController_(std::move(makeController)), pictures_(store)
{
    single_ = this->makeController();
    shownSingle_ = single_;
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
    for (const Tile& tile : std::as_const(tiles_)) {
        if (!windowOwns(tile.stream))
            tile.stream->retryNow();
    }
    for (const CameraWindow& window : std::as_const(windows_))
        window.stream->retryNow();
}

StreamController& Viewer::single() const
{
    if (const std::optional<CameraSource> selected = store_.selected()) {
        if (StreamController* stream = windowStream(selected->id))
            return *stream;
    }
    return *single_;
}

void Viewer::setWindowShowing(const QObject* window, bool showing)
{
    if (showing)
        showingWindows_.insert(window);
    else
        showingWindows_.remove(window);
    visible_ = !showingWindows_.isEmpty();
}

StreamController* Viewer::windowStream(const QUuid& id) const
{
    for (const CameraWindow& window : windows_) {
        if (window.camera == id)
            return window.stream;
    }
    return nullptr;
}

bool Viewer::windowOwns(const StreamController* stream) const
{
    return std::any_of(windows_.cbegin(), windows_.cend(),
                       [&](const CameraWindow& window) { return window.stream == stream; });
}

QList<QUuid> Viewer::windowCameras() const
{
    QList<QUuid> cameras;
    for (const CameraWindow& window : windows_)
        cameras.append(window.camera);
    return cameras;
}

StreamController* Viewer::openWindow(const QUuid& id, int pixelSize)
{
    if (StreamController* running = windowStream(id))
        return running;
    if (!cameraOf(store_, id))
        return nullptr;
    StreamController* stream = nullptr;
    if (single_->source() && single_->source()->id == id && single_->status() != Status::idle()) {
        // The single view streams this camera now: the window takes that stream as it is.
        stream = single_;
        single_ = makeController();
    } else {
        stream = makeController();
    }
    windows_.append({id, stream, std::max(1, pixelSize)});
    sync();
    Q_EMIT windowsChanged();
    return stream;
}

void Viewer::closeWindow(const QUuid& id)
{
    const auto window = std::find_if(windows_.cbegin(), windows_.cend(),
                                     [&](const CameraWindow& w) { return w.camera == id; });
    if (window == windows_.cend())
        return;
    StreamController* stream = window->stream;
    windows_.erase(window);
    // A tile never keeps a stream that is on its way out.
    tiles_.removeIf([&](const Tile& tile) { return tile.stream == stream; });
    if (sharesWithSingle(id)) {
        // The single view shows this camera: it keeps the stream as it is.
        StreamController* idle = std::exchange(single_, stream);
        idle->stop();
        idle->deleteLater();
    } else {
        stream->stop();
        stream->deleteLater();
    }
    sync();
    Q_EMIT windowsChanged();
}

void Viewer::setWindowPixelSize(const QUuid& id, int pixelSize)
{
    for (CameraWindow& window : windows_) {
        if (window.camera == id)
            window.pixelSize = std::max(1, pixelSize);
    }
    syncWindows();
}

bool Viewer::sharesWithSingle(const QUuid& camera) const
{
    if (!visible_ || mode_ != Mode::single)
        return false;
    const std::optional<CameraSource> selected = store_.selected();
    return selected && selected->id == camera;
}

int Viewer::windowBound(const CameraWindow& window) const
{
    // The window's own size, so its pictures are painted as decoded; the popup's single view
    // sharing the stream (larger, or full screen) starts it again at its own bound.
    int bound = window.pixelSize;
    if (sharesWithSingle(window.camera))
        bound = std::max(bound, singlePixelSize());
    else if (visible_ && mode_ == Mode::grid && fullScreenPixelSize_)
        bound = std::max(bound, gridBound());
    return bound;
}

void Viewer::keepStreaming(StreamController& controller, const std::optional<CameraSource>& camera,
                           int bound)
{
    // A picture shown larger than it was decoded for would be blurred: start it again.
    // Measured against what the running stream was given: a bound lowered meanwhile (the popup
    // closed over a window's camera) took no effect, so rising again needs no new start.
    const std::optional<int> decoded =
        controller.runningPixelSize() ? controller.runningPixelSize() : controller.maxPixelSize();
    const bool grows = decoded && *decoded < bound && controller.status() != Status::idle();
    controller.setMaxPixelSize(bound);
    if (controller.source() != camera || controller.status() == Status::idle() || grows)
        controller.start(camera);
}

void Viewer::syncWindows()
{
    for (const CameraWindow& window : std::as_const(windows_)) {
        const std::optional<CameraSource> camera = cameraOf(store_, window.camera);
        if (!camera) {
            // Deleted from the list: its window closes; nothing streams meanwhile.
            window.stream->stop();
            continue;
        }
        keepStreaming(*window.stream, camera, windowBound(window));
    }
}

void Viewer::emitIfSingleMoved()
{
    const StreamController* now = &single();
    if (now == shownSingle_)
        return;
    shownSingle_ = now;
    Q_EMIT singleChanged();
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

int Viewer::gridBound() const
{
    return fullScreenPixelSize_ ? std::max(gridPixelSize, *fullScreenPixelSize_) : gridPixelSize;
}

int Viewer::singlePixelSize() const
{
    if (fullScreenPixelSize_)
        return std::max(1, *fullScreenPixelSize_);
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
    syncWindows();
    if (!visible_) {
        single_->stop();
        for (const Tile& tile : std::as_const(tiles_)) {
            if (!windowOwns(tile.stream))
                tile.stream->stop();
        }
        if (!tiles_.isEmpty())
            setTiles({});
    } else if (mode_ == Mode::single) {
        syncSingle();
    } else {
        syncGrid();
    }
    emitIfSingleMoved();
}

void Viewer::syncSingle()
{
    if (!tiles_.isEmpty())
        setTiles({});

    const std::optional<CameraSource> selected = store_.selected();
    if (selected && windowStream(selected->id)) {
        // The camera's window streams it; the single view shows that stream.
        single_->stop();
        return;
    }
    keepStreaming(*single_, selected, singlePixelSize());
}

void Viewer::syncGrid()
{
    single_->stop();

    QList<Tile> next;
    const QList<CameraSource> cameras = store_.gridSources();
    next.reserve(cameras.size());
    for (const CameraSource& camera : cameras) {
        if (StreamController* window = windowStream(camera.id)) {
            next.append({camera, window});
            continue;
        }
        const auto kept = std::find_if(tiles_.cbegin(), tiles_.cend(),
                                       [&](const Tile& tile) { return tile.source == camera; });
        if (kept != tiles_.cend() &&
            std::none_of(next.cbegin(), next.cend(),
                         [&](const Tile& tile) { return tile.stream == kept->stream; }) &&
            !windowOwns(kept->stream)) {
            keepStreaming(*kept->stream, camera, gridBound());
            next.append(*kept);
            continue;
        }
        StreamController* controller = makeController();
        controller->setMaxPixelSize(gridBound());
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
        if (!kept && !windowOwns(tile.stream)) {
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
