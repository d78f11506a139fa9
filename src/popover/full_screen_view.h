#pragma once

#include "base/delay.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class BottomBar;
class Browser;
class GridView;
class SingleView;
class Viewer;

// The cameras on a whole screen: the single view's camera or the grid, as the viewer's mode says,
// scaled to fit the screen on black, and the bottom bar over the lower edge only for a while
// after the pointer moved (barShownFor). "Cycle" (grid mode) shows each grid camera large in
// turn, cycleStep each, from the tile's own stream, so nothing starts again. GUI thread only.
class FullScreenView : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds barShownFor{2000};
    static constexpr std::chrono::milliseconds cycleStep{10000};
    static constexpr double gridGap = 2;

    // `viewer` and `browser` must outlive the view; `delays` times the bar and the cycle.
    FullScreenView(Viewer& viewer, Browser& browser, std::function<void()> openSettings,
                   DelayFactory delays = realDelays(), QWidget* parent = nullptr);
    ~FullScreenView() override;

    BottomBar* bottomBar() const { return bar_; }
    SingleView* singleView() const { return single_; }
    GridView* gridView() const { return grid_; }

    // The pointer moved: the bar shows, and hides again barShownFor after the last move.
    void pointerMoved();
    bool barShown() const;

    // Grid mode only; the first camera of the grid first.
    void setCycling(bool cycling);
    void toggleCycling() { setCycling(!cycling()); }
    bool cycling() const { return cycling_; }
    // The grid camera shown large while cycling; null otherwise.
    QUuid cycledCamera() const;

Q_SIGNALS:
    void cyclingChanged(bool cycling);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMode();
    void rebuildSingle();
    void showCycledCamera();
    void cycleOn();
    void relayout();

    Viewer& viewer_;
    Browser& browser_;
    DelayFactory delays_;
    BottomBar* bar_;
    SingleView* single_ = nullptr; // the single camera, or the grid camera cycled to
    GridView* grid_ = nullptr;
    bool cycling_ = false;
    qsizetype cycleIndex_ = 0;
    std::unique_ptr<PendingDelay> hideBar_;
    std::unique_ptr<PendingDelay> nextCamera_;
};
