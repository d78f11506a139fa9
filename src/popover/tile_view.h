#pragma once

#include "sources/camera_source.h"
#include "stream/stream_controller.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>

class Browser;
class PictureMemory;
class QMenu;
class StatusOverlay;
class VideoContent;

// One camera of the grid: its picture filling the tile, the compact status overlay and a label
// with a status dot and the camera's name. A click anywhere on the tile enlarges the camera; the
// context menu offers the same and, where the camera allows it, opening it in the browser. A
// button to keyboards and screen readers: Tab reaches it, Space or Enter enlarges it, and it is
// named after its camera. GUI thread only.
class TileView : public QAbstractButton
{
    Q_OBJECT

public:
    using OpenCallback = std::function<void(const QUuid& id)>;

    // `stream` belongs to the viewer and may go away with a change of tiles; `browser` must
    // outlive the tile.
    TileView(const CameraSource& source, StreamController* stream, Browser& browser,
             OpenCallback onOpen, QWidget* parent = nullptr);
    ~TileView() override;

    const CameraSource& source() const { return source_; }
    StreamController* stream() const { return stream_; }

    // The tooltip: the camera's name, then what a click and a right-click do.
    static QString helpText(const QString& name);

    // The remembered pictures drawn while the stream connects; none by default.
    void setPictureMemory(const PictureMemory* memory);

    // The context menu's entries, ready to show.
    std::unique_ptr<QMenu> makeContextMenu();

    StatusOverlay* statusOverlay() const { return overlay_; }
    VideoContent* videoContent() const { return video_; }
    QWidget* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void placeChildren();
    void open();

    CameraSource source_;
    QPointer<StreamController> stream_;
    Browser& browser_;
    OpenCallback onOpen_;
    VideoContent* video_;
    StatusOverlay* overlay_;
    QWidget* label_;
    QWidget* focusRing_;
};
