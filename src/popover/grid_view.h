#pragma once

#include "viewer/viewer.h"
#include "widgets/preferred_size_widget.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include <functional>

class Browser;
class PictureMemory;
class TileView;

// The grid cameras side by side: rows of one, two or three equal 16:9 tiles, each row centred,
// on a black box of the grid's width; with no camera in the grid, a hint where to pick some.
// GUI thread only.
class GridView : public PreferredSizeWidget
{
    Q_OBJECT

public:
    using OpenCallback = std::function<void(const QUuid& id)>;

    struct Layout
    {
        int columns = 1;
        QSize tile;
        QList<QRect> tiles; // one per camera, in grid order
        QSize size;         // the whole grid, or the hint's box when there are no tiles
    };

    // Columns: 1 for one camera, 2 for two to four, 3 from five on. Tiles are
    // floor((width − (columns − 1) × gap) ÷ columns) wide and 9/16 of that high (rounded);
    // the last row, when short, is centred under the others.
    static Layout layout(qsizetype count, double width, double gap);

    // `browser` must outlive the view; `onOpen` enlarges a camera.
    GridView(Browser& browser, OpenCallback onOpen, QWidget* parent = nullptr);
    ~GridView() override;

    double gridWidth() const { return width_; }
    void setGridWidth(double width);
    void setGap(double gap);
    // The remembered pictures the tiles draw while their streams connect; none by default.
    // Applies to the tiles set afterwards.
    void setPictureMemory(const PictureMemory* memory) { memory_ = memory; }
    // Replaces every tile view. The old tiles' controllers may be on their way out: the old
    // views let go of them at once.
    void setTiles(const QList<Viewer::Tile>& tiles);

    const QList<TileView*>& tileViews() const { return views_; }
    // The box the empty-grid hint is centred in.
    QRect hintRect() const;
    static QString hintText();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeChildren() override;

    Browser& browser_;
    OpenCallback onOpen_;
    QPointer<const PictureMemory> memory_;
    double width_ = 600;
    double gap_ = 2;
    QList<TileView*> views_;
};
