#pragma once

#include "stream/stream_controller.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class PictureMemory;
class QAction;
class QMenu;
class QToolButton;
class SingleView;
class StatusDot;

// One camera in a small window of its own ("Keep on Top"): the single view's picture, status
// overlay and zoom, the stream's status dot in the upper left corner, and a × in the upper right
// corner while the pointer is over the window. Dragging the picture moves the window, dragging
// within `edge` of its border resizes it, the picture's aspect kept (the window is always exactly
// the picture). Escape or the × closes it, F11 asks for full screen; the right-click menu has
// "Close", "Show in Popup" and "Full Screen".
//
// Where windows place themselves (X11) it is frameless, above the other windows and without a
// taskbar entry (Qt::Tool); on Wayland, where no program can put itself on top, it is an ordinary
// window that the compositor frames, moves and resizes. GUI thread only.
class CameraWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Kind {
        onTop, // frameless, stays on top, moved and resized by dragging
        plain, // an ordinary window (Wayland)
    };
    // plain on Wayland, onTop elsewhere.
    static Kind platformKind();

    static constexpr int initialWidth = 320;
    static constexpr int minimumWidth = 120;
    static constexpr int edge = 6;

    // `stream` belongs to the viewer and may go first; `memory` must outlive the window.
    CameraWindow(StreamController* stream, const PictureMemory* memory, Kind kind = platformKind(),
                 QWidget* parent = nullptr);
    ~CameraWindow() override;

    Kind kind() const { return kind_; }
    SingleView* view() const { return view_; }
    StatusDot* statusDot() const { return dot_; }
    QToolButton* closeButton() const { return closeButton_; }
    QMenu* contextMenu() const { return menu_; }

    // The window's size for `width` points at the stream's aspect.
    QSize sizeFor(int width) const;
    // Where a new window goes: initialWidth wide in the lower right corner of `available`.
    QRect initialGeometry(QRect available) const;

Q_SIGNALS:
    // Close, the ×, Escape, or the window manager's close.
    void closed();
    void showInPopupRequested();
    void fullScreenRequested();
    // Moved or resized (also once more when a drag ends).
    void placeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Which borders a point (in window coordinates) is on: Qt::Edges.
    Qt::Edges edgesAt(QPoint point) const;
    QRect resized(QPoint globalNow) const;
    void followAspect();
    void placeChildren();

    QPointer<StreamController> stream_;
    Kind kind_;
    SingleView* view_;
    StatusDot* dot_;
    QToolButton* closeButton_;
    QMenu* menu_;
    QAction* closeAction_;
    QAction* popupAction_;
    QAction* fullScreenAction_;
    // A drag in progress: where it started (global) and the window's geometry then.
    std::optional<QPoint> dragFrom_;
    QRect dragStart_;
    Qt::Edges dragEdges_;
    bool closedOnce_ = false;
};
