#pragma once

#include "base/delay.h"
#include "sources/camera_source.h"
#include "sources/preferences.h"
#include "stream/frame_slot.h"
#include "stream/picture_watch.h"
#include "stream/pipeline.h"
#include "stream/status.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "stream/video_surface.h"

// Turns one camera into something the interface can show, and heals it when it drops: the status
// machine, the pipeline of the camera's kind, the hand-off of pictures from background threads,
// the retry back-off and the camera's remembered aspect ratio.
//
// Threads: GUI thread only. Pipelines reach the controller through their PipelineSink, which any
// thread may hold; whatever a pipeline started for one generation can never change the state of
// a later one, because stop() raises `generation` before it releases anything.
//
// Ownership: the controller owns the pipeline it runs; stop() destroys it, and with it everything
// it started. Call stop() before dropping a controller; the destructor only releases what is held.
class StreamController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QImage frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(VideoSurface* captureSession READ captureSession NOTIFY captureSessionChanged)
    Q_PROPERTY(VideoSurface* player READ player NOTIFY playerChanged)
    Q_PROPERTY(bool playerReady READ playerReady NOTIFY playerReadyChanged)
    Q_PROPERTY(double aspect READ aspect NOTIFY aspectChanged)
    Q_PROPERTY(std::optional<CameraSource> source READ source NOTIFY sourceChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY staleChanged)

public:
    static constexpr double defaultAspect = 16.0 / 9.0;

    // `preferences` keeps the "aspect.<UUID>" entries; `delays` is the clock of retries and
    // polling; `pipelines` makes the pipeline of a camera (tests pass their own).
    explicit StreamController(QObject* parent = nullptr, Preferences preferences = {},
                              DelayFactory delays = realDelays(),
                              PipelineFactory pipelines = makePipeline);
    ~StreamController() override;

    Status status() const { return status_; }
    QImage frame() const { return frame_; }
    // Surfaces of the pipelines that draw their own pictures; owned by the running pipeline.
    VideoSurface* captureSession() const { return captureSession_; }
    VideoSurface* player() const { return player_; }
    bool playerReady() const { return playerReady_; }
    double aspect() const { return aspect_; }
    const std::optional<CameraSource>& source() const { return source_; }
    std::optional<QUrl> hlsURL() const { return hlsURL_; }
    // Whether the player on show receives the camera over WebRTC.
    bool playsOverWebRtc() const { return webRtc_; }
    int64_t generation() const { return generation_; }

    // The bound of the pictures at their size on show (the view's longer side in device
    // pixels); none decodes them at the camera's own size. Takes effect at the next start.
    std::optional<int> maxPixelSize() const { return maxPixelSize_; }
    void setMaxPixelSize(std::optional<int> size) { maxPixelSize_ = size; }
    // A larger bound while a view shows the pictures enlarged; none leaves maxPixelSize alone.
    // The running stream takes it at once where pictures are decoded one by one; where the
    // camera's program must start again for it (ffmpeg), resizeSettleTime after the last change
    // (on the retry clock), the last picture on show meanwhile. Later starts use it as well.
    std::optional<int> zoomedPixelSize() const { return zoomedPixelSize_; }
    void setZoomedPixelSize(std::optional<int> size);
    static constexpr std::chrono::milliseconds resizeSettleTime{300};
    // The bound pictures are decoded at: the larger of both; none when maxPixelSize is none.
    std::optional<int> pixelSize() const;
    // The bound the running pipeline has been given; none also when nothing runs.
    std::optional<int> runningPixelSize() const
    {
        return pipeline_ ? runningPixelSize_ : std::nullopt;
    }
    // The size of the camera's own pictures before any scaling, as the running stream knows it
    // (a player's presentation size); empty while unknown.
    QSize ownSize() const;

    // Whether this controller shows a grid tile: cameras with a grid address are then streamed
    // from it, and keep the aspect remembered from their main stream. Takes effect at the next
    // start; source() stays the camera as given.
    bool gridStream() const { return gridStream_; }
    void setGridStream(bool grid) { gridStream_ = grid; }
    // Whether the pictures come from the camera's grid address.
    bool streamsGridAddress() const { return gridStream_ && source_ && source_->hasGridAddress(); }

    // Stops whatever runs and starts `source` (taken by value: start(source()) is fine). Kinds that
    // use a token first read it from the keychain off the GUI thread; the pipeline starts when it
    // is known. Callers outside pass isRetry = false.
    void start(std::optional<CameraSource> source, bool isRetry = false);
    void stop();
    // A stream waiting for its retry starts now, its back-off from the beginning: the network is
    // back, or the computer woke up. Does nothing otherwise.
    void retryNow();

    // A stream that has not gone live this long after its start fails and is started again
    // (local cameras and snapshots, which keep their own time-out, excepted).
    static constexpr std::chrono::milliseconds connectingTimeLimit{20000};
    // The clock of that limit; tests pass their own.
    void setConnectingClock(DelayFactory clock) { connectingClock_ = std::move(clock); }

    // Whether the picture of a live stream has not changed for a while (streams whose pictures
    // are meant to be old, and local cameras, never are). The status stays live meanwhile; a
    // stream stuck for longer fails with "The camera stopped sending pictures." and retries.
    bool stale() const { return watch_.stale(); }
    void setWatchTimings(PictureWatch::Timings timings) { watch_.setTimings(timings); }

    // The last aspect ratio remembered for a camera, or none.
    static std::optional<double> savedAspect(const QUuid& id, const Preferences& preferences);
    std::optional<double> savedAspect(const QUuid& id) const;

Q_SIGNALS:
    void statusChanged();
    void frameChanged();
    void captureSessionChanged();
    void playerChanged();
    void playerReadyChanged();
    void aspectChanged();
    void sourceChanged();
    void staleChanged();

private:
    friend class PipelineSink;
    friend class PipelineSink::Link;

    void limitConnecting(SourceKind kind, int64_t gen);
    void launch(const CameraSource& source, std::optional<QString> token,
                std::optional<int> maxPixelSize, int64_t gen);

    // What the pipelines reach through their sink; `gen` is checked first.
    void post(QImage image, int64_t gen);
    void postError(const QString& message, int64_t gen, bool retry, const QSslCertificate& refused);
    void deliver(const QImage& image, int64_t gen);
    void fail(const QString& message, int64_t gen, bool retry,
              const QSslCertificate& refused = QSslCertificate());
    void setAspect(double value);
    void deliverWaitingFrame();
    // Raises the generation and ends the pipeline, so nothing it started can report any more.
    void endPipeline();
    void pictureShown();
    void picturesStalled();
    // Hands the running pipeline the bound now in force, or waits for it to settle first.
    void followPixelSize();
    void resizePipeline();

    void setStatus(Status status);
    void setFrame(QImage frame);
    void setSource(std::optional<CameraSource> source);
    void setPlayerReady(bool ready);
    void setPlayer(VideoSurface* surface);
    void setCaptureSession(VideoSurface* surface);

    Status status_;
    QImage frame_;
    QPointer<VideoSurface> captureSession_;
    QPointer<VideoSurface> player_;
    bool playerReady_ = false;
    double aspect_ = defaultAspect;
    std::optional<CameraSource> source_;
    std::optional<QUrl> hlsURL_;
    bool webRtc_ = false;
    std::optional<int> maxPixelSize_;
    std::optional<int> zoomedPixelSize_;
    std::optional<int> runningPixelSize_;
    bool gridStream_ = false;
    int64_t generation_ = 0;
    int retries_ = 0;

    Preferences preferences_;
    DelayFactory delays_;
    PipelineFactory makePipeline_;
    std::unique_ptr<PendingDelay> retryTask_;
    std::unique_ptr<PendingDelay> resizeTask_;
    DelayFactory connectingClock_ = realDelays();
    std::unique_ptr<PendingDelay> connectingLimit_;
    // Failed because the keyring did not answer: started again as soon as it does.
    bool waitsForKeyring_ = false;
    PictureWatch watch_;
    QMetaObject::Connection playerPictures_;
    FrameSlot slot_;
    // Sinks reach the controller only through this link, which the destructor cuts, so a
    // callback on another thread never touches a destroyed controller.
    std::shared_ptr<PipelineSink::Link> link_;
    std::unique_ptr<Pipeline> pipeline_;
};
