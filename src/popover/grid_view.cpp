#include "popover/grid_view.h"

#include "popover/tile_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

int rounded(double value)
{
    return int(std::lround(value));
}

} // namespace

GridView::Layout GridView::layout(qsizetype count, double width, double gap)
{
    Layout result;
    const int boxWidth = rounded(width);
    if (count <= 0) {
        result.size = QSize(boxWidth, rounded(width * 9 / 32));
        return result;
    }
    const int columns = count < 2 ? 1 : count <= 4 ? 2 : 3;
    const int tileWidth = std::max(0, int(std::floor((width - (columns - 1) * gap) / columns)));
    const int tileHeight = rounded(tileWidth * 9.0 / 16.0);
    const qsizetype rows = (count + columns - 1) / columns;

    result.columns = columns;
    result.tile = QSize(tileWidth, tileHeight);
    for (qsizetype row = 0; row < rows; ++row) {
        const qsizetype inRow = std::min<qsizetype>(columns, count - row * columns);
        const double rowWidth = inRow * tileWidth + (inRow - 1) * gap;
        const double left = (boxWidth - rowWidth) / 2;
        const double top = row * (tileHeight + gap);
        for (qsizetype i = 0; i < inRow; ++i) {
            const QPoint at(int(std::floor(left + i * (tileWidth + gap))), int(std::floor(top)));
            result.tiles.append(QRect(at, result.tile));
        }
    }
    result.size = QSize(boxWidth, rounded(rows * tileHeight + (rows - 1) * gap));
    return result;
}

GridView::GridView(Browser& browser, OpenCallback onOpen, QWidget* parent)
    : PreferredSizeWidget(parent), browser_(browser), onOpen_(std::move(onOpen))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshSize();
}

GridView::~GridView() = default;

QString GridView::hintText()
{
    //: Shown in the popup's multi-camera view while it holds no camera; the menu is the Cameras
    //: button of the bottom bar.
    return tr("Pick cameras for the grid from the menu below.");
}

void GridView::setGridWidth(double width)
{
    if (width == width_)
        return;
    width_ = width;
    refreshSize();
}

void GridView::setGap(double gap)
{
    if (gap == gap_)
        return;
    gap_ = gap;
    refreshSize();
}

void GridView::setTiles(const QList<Viewer::Tile>& tiles)
{
    // The click that led here may still be on a tile's stack: retire the old views later.
    for (TileView* view : std::as_const(views_)) {
        view->hide();
        view->deleteLater();
    }
    views_.clear();
    for (const Viewer::Tile& tile : tiles) {
        auto* view = new TileView(tile.source, tile.stream, browser_, onOpen_, this);
        view->setPictureMemory(memory_);
        views_.append(view);
    }
    refreshSize();
    for (TileView* view : std::as_const(views_))
        view->show();
    update();
}

QRect GridView::hintRect() const
{
    const Layout grid = layout(0, width_, gap_);
    return QRect(QPoint((width() - grid.size.width()) / 2, 0), grid.size);
}

QSize GridView::sizeHint() const
{
    return layout(views_.size(), width_, gap_).size;
}

void GridView::placeChildren()
{
    const Layout grid = layout(views_.size(), width_, gap_);
    // Centred in whatever width the host gave.
    const int left = (width() - grid.size.width()) / 2;
    for (qsizetype i = 0; i < views_.size(); ++i)
        views_[i]->setGeometry(grid.tiles[i].translated(left, 0));
}

void GridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    if (!views_.isEmpty())
        return;
    painter.setPen(QColor(255, 255, 255, 178));
    painter.drawText(hintRect(), Qt::AlignCenter | Qt::TextWordWrap, hintText());
}
