#pragma once

#include "base/delay.h"
#include "sources/camera_source.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SnapshotLoop;
class StreamController;

// The newest picture of a camera for its notification, fetched without showing anything: a Home
// Assistant camera's snapshot ("api/camera_proxy/<entity>" with its token), any other camera's
// first picture through its own pipeline (the controller `makeController` makes, which reads its
// token itself). Decoded at most `maxSide` on its longer side. Given up after `limit`: `done` then
// gets a null picture, and so it does when the camera fails.
//
// GUI thread. `done` runs once, later, never inside the constructor; destroying the object first
// stops everything without a report.
class AlertPicture : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const QImage& picture)>;
    using ControllerFactory = std::function<StreamController*(QObject* parent)>;

    struct Options
    {
        ControllerFactory makeController; // a plain controller when empty
        DelayFactory delays = realDelays();
        std::chrono::milliseconds limit{3000};
        int maxSide = 360;
    };

    // `token` is the Home Assistant camera's; other kinds ignore it.
    AlertPicture(const CameraSource& camera, const std::optional<QString>& token, Options options,
                 Done done);
    ~AlertPicture() override;

private:
    void fetchSnapshot(const CameraSource& camera, const QString& token);
    void streamOnePicture(const CameraSource& camera);
    void finish(const QImage& picture);

    Options options_;
    Done done_;
    bool finished_ = false;
    std::unique_ptr<PendingDelay> limit_;
    std::unique_ptr<SnapshotLoop> snapshot_;
    StreamController* stream_ = nullptr; // a child
};
