#include "popover/popover_view.h"

#include "popover/bottom_bar.h"
#include "popover/grid_view.h"
#include "popover/single_view.h"
#include "sources/source_store.h"
#include "viewer/viewer.h"

namespace {

// Hidden at once, deleted once the event that led here (a click on it, maybe) is over.
void retire(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace

PopoverView::PopoverView(Viewer& viewer, Browser& browser, std::function<void()> openSettings,
                         QWidget* parent)
    : PreferredSizeWidget(parent), viewer_(viewer), browser_(browser),
      width_(Preferences::defaultPopoverWidth),
      bar_(new BottomBar(viewer, browser, std::move(openSettings), this))
{
    // The bar connects first, so it has caught up when the size is measured here.
    connect(&viewer_, &Viewer::modeChanged, this, &PopoverView::showMode);
    connect(&viewer_, &Viewer::tilesChanged, this, &PopoverView::refreshTiles);
    SourceStore& store = viewer_.store();
    connect(&store, &SourceStore::sourcesChanged, this, &PopoverView::refreshFallbackMirror);
    connect(&store, &SourceStore::selectedIDChanged, this, &PopoverView::refreshFallbackMirror);
    showMode();
}

PopoverView::~PopoverView() = default;

void PopoverView::setPopoverWidth(double width)
{
    if (width == width_)
        return;
    width_ = width;
    if (single_)
        single_->setViewWidth(width_);
    if (grid_)
        grid_->setGridWidth(gridScale * width_);
    refreshSize();
}

double PopoverView::popoverWidth() const
{
    return width_;
}

QWidget* PopoverView::cameraArea() const
{
    if (single_)
        return single_;
    return grid_;
}

void PopoverView::showMode()
{
    if (viewer_.mode() == Viewer::Mode::single) {
        if (!single_) {
            retire(grid_);
            grid_ = nullptr;
            single_ = new SingleView(&viewer_.single(), this);
            single_->setViewWidth(width_);
            connect(single_, &SingleView::preferredSizeChanged, this, &PopoverView::refreshSize);
            refreshFallbackMirror();
            single_->show();
        }
    } else if (!grid_) {
        retire(single_);
        single_ = nullptr;
        grid_ = new GridView(
            browser_, [viewer = &viewer_](const QUuid& id) { viewer->focus(id); }, this);
        grid_->setGridWidth(gridScale * width_);
        grid_->setGap(gridGap);
        grid_->setTiles(viewer_.tiles());
        connect(grid_, &GridView::preferredSizeChanged, this, &PopoverView::refreshSize);
        grid_->show();
    }
    refreshSize();
}

void PopoverView::refreshTiles()
{
    if (grid_)
        grid_->setTiles(viewer_.tiles());
    refreshSize();
}

void PopoverView::refreshFallbackMirror()
{
    if (!single_)
        return;
    const std::optional<CameraSource> selected = viewer_.store().selected();
    single_->setFallbackMirror(selected && selected->mirror);
}

QSize PopoverView::sizeHint() const
{
    const QWidget* area = cameraArea();
    const QSize camera = area ? area->sizeHint() : QSize();
    return {camera.width(), camera.height() + bar_->sizeHint().height()};
}

void PopoverView::placeChildren()
{
    QWidget* area = cameraArea();
    const int cameraHeight = area ? area->sizeHint().height() : 0;
    if (area)
        area->setGeometry(0, 0, width(), cameraHeight);
    bar_->setGeometry(0, cameraHeight, width(), std::max(0, height() - cameraHeight));
}
