#pragma once

#include "sources/camera_source.h"
#include "stream/delay.h"
#include "stream/frame_slot.h"
#include "stream/status.h"

#include <QImage>
#include <QObject>
#include <QSettings>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class MJPEGConnection;
class SnapshotLoop;

// Turns one camera into something the interface can show, and heals it when it drops: the status
// machine, one pipeline per camera kind, the hand-off of pictures from background threads, the
// retry back-off and the camera's remembered aspect ratio.
//
// Threads: everything here runs on the GUI thread except post() and postError(), which any thread
// may call. Pipelines started for one generation can never change the state of a later one:
// stop() raises `generation` before it releases anything.
//
// Ownership: the controller owns everything it starts. Call stop() before dropping a controller;
// the destructor only releases what is held.
class StreamController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QImage frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(QObject* captureSession READ captureSession NOTIFY captureSessionChanged)
    Q_PROPERTY(QObject* player READ player NOTIFY playerChanged)
    Q_PROPERTY(bool playerReady READ playerReady NOTIFY playerReadyChanged)
    Q_PROPERTY(double aspect READ aspect NOTIFY aspectChanged)
    Q_PROPERTY(std::optional<CameraSource> source READ source NOTIFY sourceChanged)

public:
    static constexpr double defaultAspect = 16.0 / 9.0;

    // `settings` holds the "aspect.<UUID>" entries (the application's settings when null);
    // `delays` is the clock of retries and polling.
    explicit StreamController(QObject* parent = nullptr, std::shared_ptr<QSettings> settings = {},
                              DelayFactory delays = realDelays());
    ~StreamController() override;

    Status status() const { return status_; }
    QImage frame() const { return frame_; }
    QObject* captureSession() const { return captureSession_; }
    QObject* player() const { return player_; }
    bool playerReady() const { return playerReady_; }
    double aspect() const { return aspect_; }
    const std::optional<CameraSource>& source() const { return source_; }
    std::optional<QUrl> hlsURL() const { return hlsURL_; }
    int64_t generation() const { return generation_; }

    std::optional<int> maxPixelSize() const { return maxPixelSize_; }
    void setMaxPixelSize(std::optional<int> size) { maxPixelSize_ = size; }

    // Stops whatever runs and starts `source`. Callers outside pass isRetry = false.
    void start(const std::optional<CameraSource>& source, bool isRetry = false);
    void stop();

    // The last aspect ratio remembered for a camera, or none.
    static std::optional<double> savedAspect(const QUuid& id, const QSettings& settings);
    std::optional<double> savedAspect(const QUuid& id) const;

    // --- for the pipelines ---

    // Any thread: hand a decoded picture or a failure to the GUI thread.
    void post(QImage image, int64_t gen);
    void postError(const QString& message, int64_t gen, bool retry);
    // GUI thread.
    void deliver(const QImage& image, int64_t gen);
    void fail(const QString& message, int64_t gen, bool retry);
    void setAspect(double value);
    // The Home Assistant pipeline records the live stream it plays, for the browser to reuse.
    void setHlsURL(std::optional<QUrl> url) { hlsURL_ = std::move(url); }

Q_SIGNALS:
    void statusChanged();
    void frameChanged();
    void captureSessionChanged();
    void playerChanged();
    void playerReadyChanged();
    void aspectChanged();
    void sourceChanged();

private:
    class Link;

    void startMJPEG(const CameraSource& source, int64_t gen);
    void startSnapshot(const CameraSource& source, int64_t gen);
    void deliverWaitingFrame();
    void setStatus(Status status);
    void setFrame(QImage frame);
    void setSource(std::optional<CameraSource> source);
    void setPlayerReady(bool ready);
    QSettings& settings() const;

    Status status_;
    QImage frame_;
    QObject* captureSession_ = nullptr;
    QObject* player_ = nullptr;
    bool playerReady_ = false;
    double aspect_ = defaultAspect;
    std::optional<CameraSource> source_;
    std::optional<QUrl> hlsURL_;
    std::optional<int> maxPixelSize_;
    int64_t generation_ = 0;
    int retries_ = 0;

    mutable std::shared_ptr<QSettings> settings_;
    DelayFactory delays_;
    std::unique_ptr<PendingDelay> retryTask_;
    FrameSlot slot_;
    // The pipelines' background callbacks reach the controller only through this link, which the
    // destructor cuts, so a callback on another thread never touches a destroyed controller.
    std::shared_ptr<Link> link_;
    std::unique_ptr<MJPEGConnection> mjpeg_;
    std::unique_ptr<SnapshotLoop> snapshotTask_;
};
