#pragma once

#include "widgets/content_window.h"

#include <QElapsedTimer>
#include <QRect>

#include <optional>

class PopoverView;

// The frameless popup that shows the cameras by the tray icon, with no taskbar entry. It takes the
// exact size its content asks for, as far as the screen's free area allows, and keeps its place
// by the icon when that size changes. A click outside it or Escape closes it, except the second
// click of a double click on the icon, which leaves it open. GUI thread only.
class PopupWindow : public ContentWindow
{
    Q_OBJECT

public:
    // Takes the content as a child.
    explicit PopupWindow(PopoverView* content, QWidget* parent = nullptr);
    ~PopupWindow() override;

    PopoverView& content() const { return *content_; }

    // Shows the popup by the icon, or by the mouse pointer when the icon's place is unknown.
    void popup(std::optional<QRect> iconGeometry);

    // True for a moment after a click outside closed the popup. Tray hosts that run in another
    // process (StatusNotifierItem panels) report the click on the icon that closed the popup as
    // an activation afterwards; that activation must not open it again.
    bool justClosedByClickOutside() const;
    // True within a double-click interval of opening: a click on the icon now is the second half
    // of the double click that opened the popup.
    bool justOpened() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitContent();
    // A press outside the popup that is the second half of the double click that opened it.
    bool isSecondClickOnIcon(QPoint globalPosition) const;

    PopoverView* content_;
    std::optional<QRect> icon_;
    QPoint pointer_;
    QElapsedTimer closedByClickOutside_;
    QElapsedTimer opened_;
};
