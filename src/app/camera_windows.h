#pragma once

#include "sources/preferences.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUuid>

#include <optional>

class CameraWindow;
class Viewer;

// The cameras kept on top, each in a CameraWindow of its own streamed by the viewer (which counts
// the window as on screen for as long as it is open). Where each window is and how large is kept
// in "cameraWindows" as it moves, so the windows open again at the next start until they are
// closed; closing one forgets it and stops its stream. A camera deleted from the list closes its
// window. GUI thread only.
class CameraWindows : public QObject
{
    Q_OBJECT

public:
    // How long a window must rest before its place is written.
    static constexpr std::chrono::milliseconds writeDelay{300};

    CameraWindows(Viewer& viewer, Preferences preferences, QObject* parent = nullptr);
    ~CameraWindows() override;

    // Opens the camera's window (at `geometry`, or in the lower right corner of the pointer's
    // screen), or brings the open one to the front. Null for a camera not in the list.
    CameraWindow* open(const QUuid& id, std::optional<QRect> geometry = std::nullopt);
    // Closes it, as its own Close does.
    void close(const QUuid& id);
    void toggle(const QUuid& id);
    CameraWindow* window(const QUuid& id) const;
    QList<QUuid> cameras() const { return windows_.keys(); }

    // Opens the windows that were open when Varno last ended.
    void restore();
    // Varno ends: every window goes and its stream stops, but their places stay stored.
    void shutDown();

Q_SIGNALS:
    void showInPopupRequested(const QUuid& id);
    void fullScreenRequested(const QUuid& id);

private:
    void forget(const QUuid& id);
    void closeDeleted();
    void write();
    static std::optional<QRect> onSomeScreen(QRect geometry);

    Viewer& viewer_;
    Preferences preferences_;
    QHash<QUuid, QPointer<CameraWindow>> windows_;
    QList<QUuid> order_; // in the order they opened, as they are stored
    QTimer writeLater_;
    bool shutDown_ = false;
};
