#include "stream/stream_controller.h"

#include "base/messages.h"
#include "sources/keychain.h"
#include "stream/video_surface.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// The sinks' way to the controller, cut when the controller goes. The controller pointer is only
// written on the GUI thread, so GUI-thread calls read it without the lock (they may start or stop
// streams, which waits for pipeline threads); calls from other threads hold the lock, so they
// never run into a controller being destroyed.
class PipelineSink::Link
{
public:
    explicit Link(StreamController* controller) : controller_(controller) {}

    void cut()
    {
        std::lock_guard guard(lock_);
        controller_ = nullptr;
    }

    // Any thread. The generation is checked on the GUI thread, where the hand-off arrives.
    template <typename Call> void fromAnyThread(Call call)
    {
        std::lock_guard guard(lock_);
        if (controller_)
            call(*controller_);
    }

    // GUI thread: runs `call` while the controller exists and still runs `gen`.
    template <typename Call> void onGuiThread(int64_t gen, Call call)
    {
        if (controller_ && controller_->generation_ == gen)
            call(*controller_);
    }

private:
    std::mutex lock_;
    StreamController* controller_;
};

PipelineSink::PipelineSink(std::shared_ptr<Link> link, int64_t gen)
    : link_(std::move(link)), gen_(gen)
{
}

void PipelineSink::post(QImage image) const
{
    link_->fromAnyThread([&](StreamController& c) { c.post(std::move(image), gen_); });
}

void PipelineSink::postError(const QString& message, bool retry,
                             const QSslCertificate& refused) const
{
    link_->fromAnyThread([&](StreamController& c) { c.postError(message, gen_, retry, refused); });
}

void PipelineSink::deliver(const QImage& image) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.deliver(image, gen_); });
}

void PipelineSink::fail(const QString& message, bool retry, const QSslCertificate& refused) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.fail(message, gen_, retry, refused); });
}

void PipelineSink::setAspect(double aspect) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.setAspect(aspect); });
}

void PipelineSink::setPlayerReady(bool ready) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.setPlayerReady(ready); });
}

void PipelineSink::clearFrame() const
{
    link_->onGuiThread(gen_, [&](StreamController& c) {
        c.slot_.take();
        c.setFrame(QImage());
    });
}

void PipelineSink::setPlayer(VideoSurface* surface) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.setPlayer(surface); });
}

void PipelineSink::setCaptureSession(VideoSurface* surface) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.setCaptureSession(surface); });
}

void PipelineSink::setLive() const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.setStatus(Status::live()); });
}

void PipelineSink::setHlsURL(std::optional<QUrl> url) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.hlsURL_ = std::move(url); });
}

void PipelineSink::setWebRtc(bool webRtc) const
{
    link_->onGuiThread(gen_, [&](StreamController& c) { c.webRtc_ = webRtc; });
}

bool PipelineSink::isCurrent() const
{
    bool current = false;
    link_->onGuiThread(gen_, [&](StreamController&) { current = true; });
    return current;
}

StreamController::StreamController(QObject* parent, Preferences preferences, DelayFactory delays,
                                   PipelineFactory pipelines)
    : QObject(parent), preferences_(std::move(preferences)), delays_(std::move(delays)),
      makePipeline_(std::move(pipelines)), link_(std::make_shared<PipelineSink::Link>(this))
{
    connect(&watch_, &PictureWatch::staleChanged, this, &StreamController::staleChanged);
    connect(&watch_, &PictureWatch::stalled, this, &StreamController::picturesStalled);
    connect(Keychain::Events::instance(), &Keychain::Events::answeringAgain, this, [this] {
        if (waitsForKeyring_)
            retryNow();
    });
}

StreamController::~StreamController()
{
    link_->cut();
    // The pipeline is released with the members; its callbacks can no longer reach this object.
}

void StreamController::start(std::optional<CameraSource> source, bool isRetry)
{
    stop();
    if (!isRetry)
        retries_ = 0;
    if (!source) {
        setStatus(Status::failed(Messages::noCameraAdded()));
        return;
    }
    setSource(source);
    const double saved = savedAspect(source->id).value_or(defaultAspect);
    if (saved != aspect_) {
        aspect_ = saved;
        Q_EMIT aspectChanged();
    }
    setStatus(Status::connecting());

    const int64_t gen = generation_;
    limitConnecting(source->kind, gen);
    const std::optional<int> bound = pixelSize();
    // The pipeline sees only the address it streams; everything else keeps the whole camera.
    const CameraSource streamed = gridStream_ ? source->atGridAddress() : *source;
    const bool takesToken = !gridStream_ || source->gridAddressTakesToken();
    if (!traits(source->kind).readsToken || !takesToken) {
        launch(streamed, std::nullopt, bound, gen);
        return;
    }
    // The keyring may take its time (D-Bus, an unlock prompt): the GUI thread never waits for it.
    // Silence is not "no token": started without it, the camera would fail for good on a 401.
    Keychain::read(canonicalUuid(source->id), this,
                   [this, camera = streamed, bound, gen](Keychain::TokenAnswer answer) {
                       if (gen != generation_)
                           return;
                       if (!answer.answered) {
                           waitsForKeyring_ = true;
                           fail(Messages::keyringDidNotAnswer(), gen, true);
                           return;
                       }
                       launch(camera, std::move(answer.token), bound, gen);
                   });
}

void StreamController::limitConnecting(SourceKind kind, int64_t gen)
{
    if (!traits(kind).limitsConnecting)
        return;
    connectingLimit_ = connectingClock_(connectingTimeLimit, [this, gen] {
        if (gen != generation_ || status_.kind != Status::Kind::connecting)
            return;
        // Ended before the failure is shown: a program still waiting for the camera must not
        // report its own end as a second failure.
        endPipeline();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(connectingTimeLimit);
        fail(Messages::didNotAnswerWithin(int(seconds.count())), generation_, true);
    });
}

void StreamController::launch(const CameraSource& source, std::optional<QString> token,
                              std::optional<int> maxPixelSize, int64_t gen)
{
    std::unique_ptr<Pipeline> pipeline = makePipeline_(
        PipelineContext{source, std::move(token), maxPixelSize, delays_, PipelineSink(link_, gen)});
    // What the pipeline reported while it was made may have stopped or restarted the stream.
    if (gen != generation_)
        return;
    pipeline_ = std::move(pipeline);
    runningPixelSize_ = maxPixelSize;
    // A zoom while the keyring was asked for the token.
    if (pixelSize() != maxPixelSize)
        followPixelSize();
}

std::optional<int> StreamController::pixelSize() const
{
    if (!maxPixelSize_ || !zoomedPixelSize_)
        return maxPixelSize_;
    return std::max(*maxPixelSize_, *zoomedPixelSize_);
}

void StreamController::setZoomedPixelSize(std::optional<int> size)
{
    if (size == zoomedPixelSize_)
        return;
    zoomedPixelSize_ = size;
    followPixelSize();
}

void StreamController::followPixelSize()
{
    resizeTask_.reset();
    if (!pipeline_ || pixelSize() == runningPixelSize_)
        return;
    if (!pipeline_->restartsToResize()) {
        resizePipeline();
        return;
    }
    // Each step of a wheel or a pinch would otherwise cost a whole new start of the program.
    resizeTask_ = delays_(resizeSettleTime, [this] { resizePipeline(); });
}

void StreamController::resizePipeline()
{
    if (!pipeline_)
        return;
    runningPixelSize_ = pixelSize();
    pipeline_->setMaxPixelSize(runningPixelSize_);
}

QSize StreamController::ownSize() const
{
    for (const VideoSurface* surface : {player_.data(), captureSession_.data()}) {
        if (surface && !surface->presentationSize().isEmpty())
            return surface->presentationSize();
    }
    return pipeline_ ? pipeline_->ownSize() : QSize();
}

void StreamController::endPipeline()
{
    ++generation_;
    retryTask_.reset();
    resizeTask_.reset();
    connectingLimit_.reset();
    waitsForKeyring_ = false;
    watch_.stop();
    // The views let go of a pipeline's surface before the pipeline destroys it.
    setCaptureSession(nullptr);
    setPlayer(nullptr);
    pipeline_.reset();
    hlsURL_.reset();
    webRtc_ = false;
    setPlayerReady(false);
}

void StreamController::stop()
{
    endPipeline();
    setFrame(QImage());
    setSource(std::nullopt);
    setStatus(Status::idle());
}

void StreamController::retryNow()
{
    if (retryTask_ && source_)
        start(source_);
}

void StreamController::pictureShown()
{
    if (source_ && traits(source_->kind).watchesPictures)
        watch_.picture();
}

void StreamController::picturesStalled()
{
    if (!source_ || status_.kind != Status::Kind::live)
        return;
    // A pipeline that can carry on by other means (a frozen player handing back to a picture
    // source) does so; the watch then gives that source its full time.
    if (pipeline_ && pipeline_->recoverFromStall()) {
        watch_.picture();
        return;
    }
    // Ended before the failure is reported: a hung program that is killed now must not report its
    // own end as a second failure.
    endPipeline();
    fail(Messages::stoppedSendingPictures(), generation_, true);
}

std::optional<double> StreamController::savedAspect(const QUuid& id, const Preferences& preferences)
{
    return preferences.aspect(id);
}

std::optional<double> StreamController::savedAspect(const QUuid& id) const
{
    return savedAspect(id, preferences_);
}

void StreamController::post(QImage image, int64_t gen)
{
    if (slot_.put(std::move(image), gen))
        QMetaObject::invokeMethod(this, &StreamController::deliverWaitingFrame,
                                  Qt::QueuedConnection);
}

void StreamController::postError(const QString& message, int64_t gen, bool retry,
                                 const QSslCertificate& refused)
{
    QMetaObject::invokeMethod(
        this, [this, message, gen, retry, refused] { fail(message, gen, retry, refused); },
        Qt::QueuedConnection);
}

void StreamController::deliverWaitingFrame()
{
    if (std::optional<FrameSlot::Entry> waiting = slot_.take())
        deliver(waiting->image, waiting->gen);
}

void StreamController::deliver(const QImage& image, int64_t gen)
{
    if (gen != generation_ || playerReady_)
        return;
    setFrame(image);
    pictureShown();
    const double height = std::max(1.0, double(image.height()));
    setAspect(double(image.width()) / height);
    if (status_.kind != Status::Kind::live)
        setStatus(Status::live());
}

void StreamController::fail(const QString& message, int64_t gen, bool retry,
                            const QSslCertificate& refused)
{
    if (gen != generation_ || playerReady_)
        return;
    watch_.stop();
    if (!retry || !source_) {
        setStatus(Status::failed(message, refused));
        return;
    }
    ++retries_;
    const int seconds = int(backOffDelay(retries_).count());
    setStatus(Status::failed(Messages::retrying(message, seconds), refused));
    const CameraSource source = *source_;
    const QPointer<StreamController> self(this);
    retryTask_ = delays_(std::chrono::seconds(seconds), [self, source, gen] {
        if (self && gen == self->generation_)
            self->start(source, true);
    });
}

void StreamController::setAspect(double value)
{
    if (!std::isfinite(value) || value <= 0.2 || value >= 5.0)
        return;
    if (std::abs(value - aspect_) <= 0.01)
        return;
    aspect_ = value;
    Q_EMIT aspectChanged();
    // A sub-stream may be cut to another shape (640 × 480 under a 16:9 main stream is common);
    // the single view opens at the main stream's.
    if (source_ && !streamsGridAddress())
        preferences_.setAspect(source_->id, value);
}

void StreamController::setStatus(Status status)
{
    // Every kind counts here, also those whose pictures never pass through deliver(): a stream
    // that was live again starts its back-off from the beginning when it next drops.
    if (status.kind == Status::Kind::live)
        retries_ = 0;
    if (status.kind != Status::Kind::connecting)
        connectingLimit_.reset();
    if (status == status_)
        return;
    status_ = std::move(status);
    Q_EMIT statusChanged();
}

void StreamController::setFrame(QImage frame)
{
    if (frame.isNull() && frame_.isNull())
        return;
    frame_ = std::move(frame);
    Q_EMIT frameChanged();
}

void StreamController::setSource(std::optional<CameraSource> source)
{
    if (source == source_)
        return;
    source_ = std::move(source);
    Q_EMIT sourceChanged();
}

void StreamController::setPlayerReady(bool ready)
{
    if (ready == playerReady_)
        return;
    playerReady_ = ready;
    if (ready)
        pictureShown();
    Q_EMIT playerReadyChanged();
}

void StreamController::setPlayer(VideoSurface* surface)
{
    if (surface == player_)
        return;
    disconnect(playerPictures_);
    player_ = surface;
    // The player's pictures never pass through deliver(); the watch counts them here.
    if (surface)
        playerPictures_ = connect(surface, &VideoSurface::pictureChanged, this, [this] {
            if (playerReady_)
                pictureShown();
        });
    Q_EMIT playerChanged();
}

void StreamController::setCaptureSession(VideoSurface* surface)
{
    if (surface == captureSession_)
        return;
    captureSession_ = surface;
    Q_EMIT captureSessionChanged();
}
