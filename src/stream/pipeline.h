#pragma once

#include "base/delay.h"
#include "sources/camera_source.h"

#include <QImage>
#include <QNetworkRequest>
#include <QSize>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class StreamController;
class VideoSurface;

// What one running pipeline may tell its controller. Bound to the generation it was started for:
// once the controller has stopped or restarted, every call does nothing, wherever it comes from.
// A cheap value; copy it into callbacks freely.
class PipelineSink
{
public:
    class Link;

    PipelineSink(std::shared_ptr<Link> link, int64_t gen);

    // Any thread. Pictures are coalesced: only the newest waiting one is shown.
    void post(QImage image) const;
    // `refused`: the certificate of a handshake refused for want of trust (see Status).
    void postError(const QString& message, bool retry,
                   const QSslCertificate& refused = QSslCertificate()) const;

    // GUI thread.
    void deliver(const QImage& image) const;
    // Shows the failure; with `retry`, the controller starts the camera again after its back-off.
    void fail(const QString& message, bool retry,
              const QSslCertificate& refused = QSslCertificate()) const;
    void setAspect(double aspect) const;
    // The player owns the picture while it is ready: other pictures and failures are ignored.
    void setPlayerReady(bool ready) const;
    // Drops the decoded picture on show and any waiting one (a player has taken over).
    void clearFrame() const;
    // Publishes the surface the views show (null withdraws it); owned by the pipeline.
    void setPlayer(VideoSurface* surface) const;
    void setCaptureSession(VideoSurface* surface) const;
    // A surface that shows pictures without deliver(): the stream is live.
    void setLive() const;
    // The Home Assistant live stream being played, for the browser to reuse.
    void setHlsURL(std::optional<QUrl> url) const;
    // Whether the player about to be ready receives the camera over WebRTC.
    void setWebRtc(bool webRtc) const;
    // Whether the controller still runs this pipeline's generation.
    bool isCurrent() const;

private:
    std::shared_ptr<Link> link_;
    int64_t gen_;
};

// Everything a pipeline starts from.
struct PipelineContext
{
    CameraSource source;
    // The camera's token, read from the keychain before the pipeline was made (kinds that use
    // one); none when the keyring holds none.
    std::optional<QString> token;
    std::optional<int> maxPixelSize;
    DelayFactory delays;
    PipelineSink sink;
};

// One camera kind's way of turning a camera into pictures. Made by the controller's start(), on
// the GUI thread, and destroyed by its stop(): destroying a pipeline ends everything it started
// (connections, processes, timers, players) without any further report. A pipeline may report
// through its sink already from its constructor.
class Pipeline
{
public:
    virtual ~Pipeline() = default;

    // The stream's pictures stopped although it looked live. True when the pipeline carries on by
    // other means; otherwise the controller ends it and starts it again.
    virtual bool recoverFromStall() { return false; }

    // The bound of the pictures changed while the stream runs (a view zooms in or out). Kinds
    // that decode picture by picture take it for the next one; kinds that draw their own pictures
    // have nothing to do.
    virtual void setMaxPixelSize(std::optional<int>) {}
    // Whether a new bound costs a new start of the camera's program (ffmpeg scales in a filter
    // fixed at its start): the controller then hands a bound over only once it has settled, and
    // the last picture stays on show until the first one at the new size.
    virtual bool restartsToResize() const { return false; }
    // The size of the camera's own pictures, before any scaling; empty while unknown.
    virtual QSize ownSize() const { return {}; }
};

using PipelineFactory = std::function<std::unique_ptr<Pipeline>(PipelineContext context)>;

// The camera's HTTP request with the context's token; none, with "The address is not valid."
// shown without retry, when its address cannot be used.
std::optional<QNetworkRequest> cameraRequest(const PipelineContext& context);

// The pipeline of the camera's kind.
std::unique_ptr<Pipeline> makePipeline(PipelineContext context);
