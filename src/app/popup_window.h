#pragma once

#include "widgets/content_window.h"

#include <QElapsedTimer>
#include <QRect>

#include <optional>

class PopoverView;

// The frameless popup that shows the cameras by the tray icon, with no taskbar entry. It takes the
// exact size its content asks for, as far as the screen's free area allows. A click outside it or
// Escape closes it, except the second click of a double click on the icon, which leaves it open.
//
// Where windows place themselves (X11) it is a Qt popup by the icon that keeps its place there when
// its size changes. On Wayland a client cannot place its windows nor own a popup without a parent
// window, so there it is an ordinary frameless window of fixed size, which the compositor places
// (a fixed size makes tiling compositors float it), and it closes when it loses the focus, as a
// click elsewhere does not reach it. GUI thread only.
class PopupWindow : public ContentWindow
{
    Q_OBJECT

public:
    enum class Placement {
        byItself,     // placed by the icon or the pointer, closed by a click outside
        byCompositor, // placed by the compositor, closed when it loses the focus
    };
    // byCompositor on Wayland, byItself elsewhere.
    static Placement platformPlacement();

    // Takes the content as a child.
    explicit PopupWindow(PopoverView* content, Placement placement = platformPlacement(),
                         QWidget* parent = nullptr);
    ~PopupWindow() override;

    PopoverView& content() const { return *content_; }
    Placement placement() const { return placement_; }

    // Shows the popup by the icon, or by the mouse pointer when the icon's place is unknown (as
    // far as the popup places itself).
    void popup(std::optional<QRect> iconGeometry);

    // True for a moment after a click outside (or, placed by the compositor, the loss of the
    // focus) closed the popup. Tray hosts that run in another process (StatusNotifierItem panels)
    // report the click on the icon that closed the popup as an activation afterwards; that
    // activation must not open it again.
    bool justClosedFromOutside() const;
    // True within a double-click interval of opening: a click on the icon now is the second half
    // of the double click that opened the popup.
    bool justOpened() const;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitContent();
    // A press outside the popup that is the second half of the double click that opened it.
    bool isSecondClickOnIcon(QPoint globalPosition) const;

    PopoverView* content_;
    Placement placement_;
    std::optional<QRect> icon_;
    QPoint pointer_;
    QElapsedTimer closedFromOutside_;
    QElapsedTimer opened_;
};
