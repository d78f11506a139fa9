#include "popover/popover_view.h"

#include "popover/bottom_bar.h"
#include "popover/grid_view.h"
#include "popover/single_view.h"
#include "sources/source_store.h"
#include "viewer/viewer.h"

#include <algorithm>
#include <cmath>

namespace {

// The narrowest popup width a clamp may go down to, so the bar keeps its controls.
constexpr double narrowestWidth = 160;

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
      width_(Preferences::defaultPopoverWidth), fittedWidth_(width_),
      bar_(new BottomBar(viewer, browser, std::move(openSettings), this))
{
    // The bar connects first, so it has caught up when the size is measured here.
    connect(&viewer_, &Viewer::modeChanged, this, &PopoverView::showMode);
    connect(&viewer_, &Viewer::tilesChanged, this, &PopoverView::refreshTiles);
    // The single view shows another stream (a camera window's, which it shares): a new view.
    connect(&viewer_, &Viewer::singleChanged, this, [this] {
        if (!single_)
            return;
        retire(single_);
        single_ = nullptr;
        showMode();
    });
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
    refit();
}

void PopoverView::setAvailableSize(QSize size)
{
    if (size == available_)
        return;
    available_ = size;
    refit();
}

QSize PopoverView::cameraSizeAt(double width) const
{
    if (single_)
        return {int(std::lround(width)),
                SingleView::pictureBox(width, viewer_.single().aspect()).height()};
    if (grid_)
        return GridView::layout(grid_->tileViews().size(), gridScale * width, gridGap).size;
    return {};
}

double PopoverView::widthThatFits() const
{
    if (!available_.isValid())
        return width_;
    const int bar = bar_->sizeHint().height();
    const auto fits = [&](double width) {
        const QSize camera = cameraSizeAt(width);
        return camera.width() <= available_.width() && camera.height() + bar <= available_.height();
    };
    if (fits(width_))
        return width_;
    // The sizes grow nearly in proportion to the width: start from the proportional guess and
    // step down past any rounding.
    const QSize camera = cameraSizeAt(width_);
    const double scale = std::min(double(available_.width()) / std::max(1, camera.width()),
                                  double(available_.height() - bar) / std::max(1, camera.height()));
    double width = std::floor(width_ * std::clamp(scale, 0.0, 1.0));
    while (width > narrowestWidth && !fits(width))
        width -= 1;
    return std::max(width, narrowestWidth);
}

void PopoverView::refit()
{
    fittedWidth_ = widthThatFits();
    if (single_)
        single_->setViewWidth(fittedWidth_);
    if (grid_)
        grid_->setGridWidth(gridScale * fittedWidth_);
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
            single_->setPictureMemory(&viewer_.pictures());
            connect(single_, &SingleView::preferredSizeChanged, this, &PopoverView::refit);
            refreshFallbackMirror();
            single_->show();
        }
    } else if (!grid_) {
        retire(single_);
        single_ = nullptr;
        grid_ = new GridView(
            browser_, [viewer = &viewer_](const QUuid& id) { viewer->focus(id); }, this);
        grid_->setGap(gridGap);
        grid_->setPictureMemory(&viewer_.pictures());
        grid_->setTiles(viewer_.tiles());
        connect(grid_, &GridView::preferredSizeChanged, this, &PopoverView::refit);
        grid_->show();
    }
    refit();
}

void PopoverView::refreshTiles()
{
    if (grid_)
        grid_->setTiles(viewer_.tiles());
    refit();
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
