#pragma once

#include <QWidget>

#include <functional>

class Browser;
class Viewer;

// The popup's content: the camera area (the single view or the grid, as the viewer's mode says)
// above the bottom bar. Its size hint is the exact size the popup must take: the popup width
// ("popoverWidth", default 400) in single mode, 1.5 times that in grid mode; the height follows
// the picture's aspect ratio or the grid's rows, plus the bottom bar. Emits preferredSizeChanged
// whenever that size changes. GUI thread only.
class PopoverView : public QWidget
{
    Q_OBJECT

public:
    PopoverView(Viewer& viewer, Browser& browser, std::function<void()> openSettings,
                QWidget* parent = nullptr);
    ~PopoverView() override;

    // The width in single mode ("popoverWidth"); the owner sets it from the preferences.
    void setPopoverWidth(double width);
    double popoverWidth() const;

Q_SIGNALS:
    void preferredSizeChanged();
};
