#include "app/camera_windows.h"

#include "app/camera_window.h"
#include "sources/source_store.h"
#include "viewer/viewer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <functional>

namespace {

constexpr int stackGap = 12;

int pixelsOf(const QWidget& window)
{
    const double ratio = window.screen() ? window.screen()->devicePixelRatio() : 1.0;
    return int(std::ceil(std::max(window.width(), window.height()) * ratio));
}

// Qt answers a quit (SIGTERM, the session ending) by closing every window before the event loop
// ends, and a closed window is forgotten. Seeing the quit first lets the windows go as at the end
// of Varno, their places kept.
class QuitWatch final : public QObject
{
public:
    QuitWatch(std::function<void()> onQuit, QObject* parent)
        : QObject(parent), onQuit_(std::move(onQuit))
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            onQuit_();
        return false;
    }

private:
    std::function<void()> onQuit_;
};

} // namespace

CameraWindows::CameraWindows(Viewer& viewer, Preferences preferences, QObject* parent)
    : QObject(parent), viewer_(viewer), preferences_(std::move(preferences))
{
    writeLater_.setSingleShot(true);
    writeLater_.setInterval(writeDelay);
    connect(&writeLater_, &QTimer::timeout, this, &CameraWindows::write);
    connect(&viewer_.store(), &SourceStore::sourcesChanged, this, &CameraWindows::closeDeleted);
    new QuitWatch([this] { shutDown(); }, this);
}

CameraWindows::~CameraWindows()
{
    shutDown();
}

CameraWindow* CameraWindows::window(const QUuid& id) const
{
    return windows_.value(id);
}

CameraWindow* CameraWindows::open(const QUuid& id, std::optional<QRect> geometry)
{
    if (CameraWindow* open = window(id)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    StreamController* stream =
        viewer_.openWindow(id, int(std::ceil(CameraWindow::initialWidth * ratio)));
    if (!stream)
        return nullptr;

    auto* created = new CameraWindow(stream, &viewer_.pictures());
    if (geometry)
        geometry = onSomeScreen(*geometry);
    if (geometry) {
        created->setGeometry(*geometry);
    } else if (screen) {
        // Each further window stands on top of the ones already in the corner.
        QRect place = created->initialGeometry(screen->availableGeometry());
        for (qsizetype i = 0; i < windows_.size(); ++i)
            place.translate(0, -(place.height() + stackGap));
        if (place.top() < screen->availableGeometry().top())
            place = created->initialGeometry(screen->availableGeometry());
        created->setGeometry(place);
    }
    windows_.insert(id, created);
    order_.append(id);
    connect(created, &CameraWindow::closed, this, [this, id] { forget(id); });
    connect(created, &CameraWindow::placeChanged, this, [this, id] {
        if (CameraWindow* moved = window(id))
            viewer_.setWindowPixelSize(id, pixelsOf(*moved));
        writeLater_.start();
    });
    connect(created, &CameraWindow::showInPopupRequested, this,
            [this, id] { Q_EMIT showInPopupRequested(id); });
    connect(created, &CameraWindow::fullScreenRequested, this,
            [this, id] { Q_EMIT fullScreenRequested(id); });
    created->show();
    write();
    return created;
}

void CameraWindows::close(const QUuid& id)
{
    if (CameraWindow* open = window(id))
        open->close();
}

void CameraWindows::toggle(const QUuid& id)
{
    if (window(id))
        close(id);
    else
        open(id);
}

void CameraWindows::forget(const QUuid& id)
{
    CameraWindow* closed = windows_.take(id);
    order_.removeAll(id);
    viewer_.closeWindow(id);
    if (closed) {
        closed->hide();
        closed->deleteLater();
    }
    if (!shutDown_)
        write();
}

void CameraWindows::closeDeleted()
{
    const QList<CameraSource>& list = viewer_.store().sources();
    for (const QUuid& id : cameras()) {
        if (std::none_of(list.cbegin(), list.cend(),
                         [&](const CameraSource& camera) { return camera.id == id; }))
            close(id);
    }
}

void CameraWindows::restore()
{
    for (const Preferences::CameraWindowPlace& place : preferences_.cameraWindows())
        open(place.camera, place.geometry);
    // Cameras deleted meanwhile are left out from now on.
    write();
}

void CameraWindows::shutDown()
{
    if (shutDown_)
        return;
    if (writeLater_.isActive())
        write();
    shutDown_ = true;
    writeLater_.stop();
    for (const QUuid& id : cameras()) {
        CameraWindow* open = windows_.take(id);
        viewer_.closeWindow(id);
        delete open;
    }
    order_.clear();
}

void CameraWindows::write()
{
    if (shutDown_)
        return;
    writeLater_.stop();
    QList<Preferences::CameraWindowPlace> places;
    for (const QUuid& id : std::as_const(order_)) {
        if (const CameraWindow* open = window(id))
            places.append({id, open->geometry()});
    }
    if (places != preferences_.cameraWindows())
        preferences_.setCameraWindows(places);
}

std::optional<QRect> CameraWindows::onSomeScreen(QRect geometry)
{
    // A window on a screen that is gone comes back where new ones go.
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(geometry.center()))
            return geometry;
    }
    return std::nullopt;
}
