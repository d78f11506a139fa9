#pragma once

#include "widgets/preferred_size_widget.h"

#include <functional>

class BottomBar;
class Browser;
class GridView;
class SingleView;
class Viewer;

// The popup's content: the camera area (the single view or the grid, as the viewer's mode says)
// above the bottom bar. Its size hint is the exact size the popup must take: the popup width
// ("popoverWidth", default 400) in single mode, 1.5 times that in grid mode; the height follows
// the picture's aspect ratio or the grid's rows, plus the bottom bar. When that does not fit the
// available size (a large "popoverWidth" on a small screen), the views are laid out for the
// largest popup width that fits, so everything scales down together. Emits preferredSizeChanged
// whenever the size changes. GUI thread only.
class PopoverView : public PreferredSizeWidget
{
    Q_OBJECT

public:
    // `viewer` and `browser` must outlive the view.
    PopoverView(Viewer& viewer, Browser& browser, std::function<void()> openSettings,
                QWidget* parent = nullptr);
    ~PopoverView() override;

    // The width in single mode ("popoverWidth"); the owner sets it from the preferences.
    void setPopoverWidth(double width);
    double popoverWidth() const;

    // The most room the popup may take; an invalid size means no limit.
    void setAvailableSize(QSize size);
    // The popup width the views are laid out for: popoverWidth(), or less when that would not
    // fit the available size.
    double fittedWidth() const { return fittedWidth_; }

    QSize sizeHint() const override;

    // The camera area on show: exactly one of them is set.
    SingleView* singleView() const { return single_; }
    GridView* gridView() const { return grid_; }
    BottomBar* bottomBar() const { return bar_; }

private:
    static constexpr double gridScale = 1.5;
    static constexpr double gridGap = 2;

    QWidget* cameraArea() const;
    // The camera area's size when laid out for popup width `width`.
    QSize cameraSizeAt(double width) const;
    double widthThatFits() const;
    // Lays the views out for the width that fits, then measures again.
    void refit();
    void showMode();
    void refreshTiles();
    void refreshFallbackMirror();
    void placeChildren() override;

    Viewer& viewer_;
    Browser& browser_;
    double width_;
    double fittedWidth_;
    QSize available_;
    BottomBar* bar_;
    SingleView* single_ = nullptr;
    GridView* grid_ = nullptr;
};
