#include "viewer/viewer.h"

#include "sources/source_store.h"
#include "stream/stream_controller.h"

#include <cmath>
#include <limits>

namespace {

const QString viewModeKey = QStringLiteral("viewMode");
const QString popoverWidthKey = QStringLiteral("popoverWidth");

} // namespace

Viewer::Viewer(SourceStore& store, std::shared_ptr<QSettings> settings,
               ControllerFactory makeController, QObject* parent)
    : QObject(parent), store_(store),
      settings_(settings ? std::move(settings) : std::make_shared<QSettings>()),
      makeController_(std::move(makeController))
{
    single_ = this->makeController();
    mode_ = settings_->value(viewModeKey).toString() == rawValue(Mode::grid) ? Mode::grid
                                                                              : Mode::single;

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

StreamController* Viewer::makeController()
{
    if (makeController_)
        return makeController_(this);
    return new StreamController(this);
}

void Viewer::setMode(Mode mode)
{
    const bool changed = mode != mode_;
    mode_ = mode;
    settings_->setValue(viewModeKey, rawValue(mode));
    settings_->sync();
    if (changed)
        Q_EMIT modeChanged();
    sync();
}

int Viewer::singlePixelSize() const
{
    bool isNumber = false;
    double width = settings_->value(popoverWidthKey).toDouble(&isNumber);
    if (!isNumber || !std::isfinite(width) || width <= 0)
        width = defaultPopoverWidth;
    const double bound = width * pixelRatio_;
    if (bound >= double(std::numeric_limits<int>::max()))
        return int(defaultPopoverWidth) * pixelRatio_;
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
