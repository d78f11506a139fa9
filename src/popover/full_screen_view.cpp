#include "popover/full_screen_view.h"

#include "popover/bottom_bar.h"
#include "popover/grid_view.h"
#include "popover/picture_fit.h"
#include "popover/single_view.h"
#include "popover/video_content.h"
#include "sources/source_store.h"
#include "viewer/viewer.h"

#include <QPainter>

namespace {

void retire(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace

FullScreenView::FullScreenView(Viewer& viewer, Browser& browser,
                               std::function<void()> openSettings, DelayFactory delays,
                               QWidget* parent)
    : QWidget(parent), viewer_(viewer), browser_(browser), delays_(std::move(delays)),
      bar_(new BottomBar(viewer, browser, std::move(openSettings), this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    bar_->setFullScreen(true);
    bar_->hide();
    connect(bar_, &BottomBar::cyclePicked, this, &FullScreenView::toggleCycling);
    connect(this, &FullScreenView::cyclingChanged, bar_, &BottomBar::setCycling);
    connect(&viewer_, &Viewer::modeChanged, this, &FullScreenView::showMode);
    connect(&viewer_, &Viewer::singleChanged, this, [this] {
        if (viewer_.mode() == Viewer::Mode::single)
            rebuildSingle();
    });
    connect(&viewer_, &Viewer::tilesChanged, this, [this] {
        if (grid_)
            grid_->setTiles(viewer_.tiles());
        if (cycling_)
            showCycledCamera();
        relayout();
    });
    showMode();
}

FullScreenView::~FullScreenView() = default;

void FullScreenView::showMode()
{
    setCycling(false);
    retire(single_);
    single_ = nullptr;
    retire(grid_);
    grid_ = nullptr;
    if (viewer_.mode() == Viewer::Mode::single) {
        rebuildSingle();
        return;
    }
    grid_ = new GridView(
        browser_, [viewer = &viewer_](const QUuid& id) { viewer->focus(id); }, this);
    grid_->setGap(gridGap);
    grid_->setPictureMemory(&viewer_.pictures());
    grid_->setTiles(viewer_.tiles());
    connect(grid_, &GridView::preferredSizeChanged, this, &FullScreenView::relayout);
    grid_->show();
    bar_->raise();
    relayout();
}

void FullScreenView::rebuildSingle()
{
    retire(single_);
    single_ = new SingleView(&viewer_.single(), this);
    single_->setPictureMemory(&viewer_.pictures());
    const std::optional<CameraSource> selected = viewer_.store().selected();
    single_->setFallbackMirror(selected && selected->mirror);
    connect(single_, &SingleView::preferredSizeChanged, this, &FullScreenView::relayout);
    single_->show();
    single_->setFocus();
    bar_->raise();
    relayout();
}

void FullScreenView::relayout()
{
    const QRect area = rect();
    if (single_) {
        single_->setGeometry(area);
        const StreamController* stream = single_->videoContent()->stream();
        single_->setViewWidth(PictureFit::singleViewWidth(
            area.size(), stream ? stream->aspect() : StreamController::defaultAspect));
    }
    if (grid_) {
        grid_->setGridWidth(PictureFit::gridWidth(area.size(), grid_->tileViews().size(), gridGap));
        const QSize size = grid_->sizeHint().boundedTo(area.size());
        grid_->setGeometry(QRect(QPoint(area.center().x() - size.width() / 2 + 1,
                                        area.center().y() - size.height() / 2 + 1),
                                 size));
        grid_->setVisible(!cycling_);
    }
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, height() - barHeight, width(), barHeight);
    bar_->raise();
}

void FullScreenView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FullScreenView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void FullScreenView::pointerMoved()
{
    if (!bar_->isVisible()) {
        bar_->show();
        bar_->raise();
    }
    hideBar_ = delays_(barShownFor, [this] {
        bar_->hide();
        hideBar_.reset();
    });
}

bool FullScreenView::barShown() const
{
    return bar_->isVisible();
}

QUuid FullScreenView::cycledCamera() const
{
    const QList<Viewer::Tile>& tiles = viewer_.tiles();
    if (!cycling_ || tiles.isEmpty())
        return {};
    return tiles[cycleIndex_ % tiles.size()].source.id;
}

void FullScreenView::setCycling(bool cycling)
{
    if (cycling && (viewer_.mode() != Viewer::Mode::grid || viewer_.tiles().isEmpty()))
        cycling = false;
    if (cycling == cycling_)
        return;
    cycling_ = cycling;
    nextCamera_.reset();
    if (cycling_) {
        cycleIndex_ = 0;
        showCycledCamera();
    } else if (viewer_.mode() == Viewer::Mode::grid) {
        retire(single_);
        single_ = nullptr;
        relayout();
    }
    Q_EMIT cyclingChanged(cycling_);
}

void FullScreenView::showCycledCamera()
{
    const QList<Viewer::Tile>& tiles = viewer_.tiles();
    if (tiles.isEmpty()) {
        setCycling(false);
        return;
    }
    cycleIndex_ %= tiles.size();
    retire(single_);
    // The tile's own stream, shown large: nothing restarts as the cameras take turns.
    single_ = new SingleView(tiles[cycleIndex_].stream, this);
    single_->setPictureMemory(&viewer_.pictures());
    connect(single_, &SingleView::preferredSizeChanged, this, &FullScreenView::relayout);
    single_->show();
    relayout();
    nextCamera_ = delays_(cycleStep, [this] { cycleOn(); });
}

void FullScreenView::cycleOn()
{
    nextCamera_.reset();
    ++cycleIndex_;
    showCycledCamera();
}
