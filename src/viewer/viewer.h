#pragma once

#include "sources/camera_source.h"
#include "sources/preferences.h"
#include "viewer/picture_memory.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SourceStore;
class StreamController;

// Decides which cameras stream: the single camera or the grid cameras, exactly while the popup
// (or the full-screen window) is visible, and every camera kept in a window of its own for as
// long as that window is open, visible popup or not. Edits restart only the cameras that changed;
// the mode survives restarts ("viewMode"). Owns every controller it shows.
//
// A camera never streams twice: while it has a window, the popup's single view and its grid tile
// show the window's controller (single() and tiles() hand it out). Opening a window on the
// camera the single view streams hands that very controller to the window, and closing it while
// the single view still shows the camera hands it back, so neither restarts the stream. A window
// decodes for its own size; the single view showing its stream larger starts it again once at
// the larger bound.
// GUI thread only.
class Viewer : public QObject
{
    Q_OBJECT

public:
    enum class Mode { single, grid };

    // A grid camera as it was when its controller was started, with that controller.
    struct Tile
    {
        CameraSource source;
        StreamController* stream = nullptr; // owned by the viewer
    };

    using ControllerFactory = std::function<StreamController*(QObject* parent)>;

    static constexpr int gridPixelSize = 960;
    static constexpr std::chrono::milliseconds listDebounce{500};

    // `preferences` holds "viewMode" and "popoverWidth", and the controllers' aspects;
    // `makeController` lets tests give controllers their own clock.
    explicit Viewer(SourceStore& store, Preferences preferences = {},
                    ControllerFactory makeController = {}, QObject* parent = nullptr);
    ~Viewer() override;

    Mode mode() const { return mode_; }
    // Writes "viewMode" and syncs, also when the mode does not change.
    void setMode(Mode mode);

    const QList<Tile>& tiles() const { return tiles_; }
    // What the single view shows: the window's controller when the selected camera has a window,
    // else the viewer's own. singleChanged says when that changes.
    StreamController& single() const;
    SourceStore& store() const { return store_; }
    // The last picture of every camera this viewer streamed.
    const PictureMemory& pictures() const { return pictures_; }

    bool visible() const { return visible_; }
    // The owner calls sync() after it.
    void setVisible(bool visible) { visible_ = visible; }
    // For owners of several windows that show the cameras: visible while any of them shows.
    // The owner calls sync() after it.
    void setWindowShowing(const QObject* window, bool showing);

    // Pixels per point of the screen the popup opens on, rounded up; at least 1.
    void setPixelRatio(int ratio) { pixelRatio_ = std::max(1, ratio); }
    // The bound of the single camera's pictures: the popup width times the pixel ratio, or the
    // full screen's bound while the cameras show on the whole screen.
    int singlePixelSize() const;
    // The bound of the grid tiles' pictures: gridPixelSize, or the full screen's bound.
    int gridBound() const;
    // While the cameras fill a screen: its longer side in device pixels; none otherwise. The
    // owner calls sync() after it; streams whose bound grows start again at the new one.
    void setFullScreenPixelSize(std::optional<int> size) { fullScreenPixelSize_ = size; }
    std::optional<int> fullScreenPixelSize() const { return fullScreenPixelSize_; }

    // Cameras in windows of their own. openWindow starts the camera's window stream (or returns
    // the one running) at a bound of `pixelSize` device pixels; it streams until closeWindow,
    // whether the popup shows or not. Null for a camera not in the list.
    StreamController* openWindow(const QUuid& id, int pixelSize);
    void closeWindow(const QUuid& id);
    // The window stream of a camera; null when it has no window.
    StreamController* windowStream(const QUuid& id) const;
    QList<QUuid> windowCameras() const;
    // The window's size changed: a bound that grows starts its stream again.
    void setWindowPixelSize(const QUuid& id, int pixelSize);

    // Shows this camera large: selects it and switches to single mode at once.
    void focus(const QUuid& id);

    // Brings the running controllers in line with visibility, mode and store. Never restarts a
    // controller that already streams the right camera.
    void sync();
    // Every stream waiting for its retry starts now (the network is back, the computer woke).
    void retryNow();

    static QString rawValue(Mode mode);

Q_SIGNALS:
    void modeChanged();
    void tilesChanged();
    // single() is another controller now.
    void singleChanged();
    // A window was opened or closed.
    void windowsChanged();

private:
    struct CameraWindow
    {
        QUuid camera;
        StreamController* stream = nullptr; // owned by the viewer
        int pixelSize = 0;                   // the window's own bound
    };

    void syncSingle();
    void syncGrid();
    void syncWindows();
    // The bound a window's stream needs: its own, or the popup's while the popup shares it.
    int windowBound(const CameraWindow& window) const;
    bool sharesWithSingle(const QUuid& camera) const;
    void emitIfSingleMoved();
    bool windowOwns(const StreamController* stream) const;
    // Starts `controller` on `camera` unless it streams it already, or again when `bound` grew.
    static void keepStreaming(StreamController& controller, const std::optional<CameraSource>& camera,
                              int bound);
    void setTiles(QList<Tile> tiles);
    StreamController* makeController();

    SourceStore& store_;
    Preferences preferences_;
    ControllerFactory makeController_;
    PictureMemory pictures_;
    QList<Tile> tiles_;
    StreamController* single_;
    const StreamController* shownSingle_ = nullptr; // what single() handed out last
    QList<CameraWindow> windows_;
    QSet<const QObject*> showingWindows_;
    bool visible_ = false;
    int pixelRatio_ = 1;
    std::optional<int> fullScreenPixelSize_;
    Mode mode_ = Mode::single;
    std::optional<QUuid> lastSelectedID_;
    QTimer listChanged_;
};
