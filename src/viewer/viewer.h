#pragma once

#include "sources/camera_source.h"
#include "sources/preferences.h"
#include "viewer/picture_memory.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SourceStore;
class StreamController;

// Decides which cameras stream: the single camera or the grid cameras, exactly while the popup
// is visible. Edits restart only the cameras that changed; the mode survives restarts
// ("viewMode"). Owns every controller it shows. GUI thread only.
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
    StreamController& single() const { return *single_; }
    SourceStore& store() const { return store_; }
    // The last picture of every camera this viewer streamed.
    const PictureMemory& pictures() const { return pictures_; }

    bool visible() const { return visible_; }
    // The owner calls sync() after it.
    void setVisible(bool visible) { visible_ = visible; }

    // Pixels per point of the screen the popup opens on, rounded up; at least 1.
    void setPixelRatio(int ratio) { pixelRatio_ = std::max(1, ratio); }
    // The bound of the single camera's pictures: the popup width times the pixel ratio.
    int singlePixelSize() const;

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

private:
    void syncSingle();
    void syncGrid();
    void setTiles(QList<Tile> tiles);
    StreamController* makeController();

    SourceStore& store_;
    Preferences preferences_;
    ControllerFactory makeController_;
    PictureMemory pictures_;
    QList<Tile> tiles_;
    StreamController* single_;
    bool visible_ = false;
    int pixelRatio_ = 1;
    Mode mode_ = Mode::single;
    std::optional<QUuid> lastSelectedID_;
    QTimer listChanged_;
};
