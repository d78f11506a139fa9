#include "stream/stream_controller.h"

#include "frames/mjpeg_connection.h"
#include "stream/snapshot_loop.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

QString aspectKey(const QUuid& id)
{
    return QStringLiteral("aspect.") + canonicalUuid(id);
}

} // namespace

class StreamController::Link
{
public:
    explicit Link(StreamController* controller) : controller_(controller) {}

    void post(QImage image, int64_t gen)
    {
        std::lock_guard guard(lock_);
        if (controller_)
            controller_->post(std::move(image), gen);
    }

    void postError(const QString& message, int64_t gen, bool retry)
    {
        std::lock_guard guard(lock_);
        if (controller_)
            controller_->postError(message, gen, retry);
    }

    void cut()
    {
        std::lock_guard guard(lock_);
        controller_ = nullptr;
    }

private:
    std::mutex lock_;
    StreamController* controller_;
};

StreamController::StreamController(QObject* parent, std::shared_ptr<QSettings> settings,
                                   DelayFactory delays)
    : QObject(parent), settings_(std::move(settings)), delays_(std::move(delays)),
      link_(std::make_shared<Link>(this))
{
}

StreamController::~StreamController()
{
    link_->cut();
    // Members release the pipelines; their callbacks can no longer reach this object.
}

QSettings& StreamController::settings() const
{
    if (!settings_)
        settings_ = std::make_shared<QSettings>();
    return *settings_;
}

void StreamController::start(const std::optional<CameraSource>& source, bool isRetry)
{
    stop();
    if (!isRetry)
        retries_ = 0;
    if (!source) {
        setStatus(Status::failed(QStringLiteral("No camera added yet.")));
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
    switch (source->kind) {
    case SourceKind::mjpeg:
        startMJPEG(*source, gen);
        break;
    case SourceKind::snapshot:
        startSnapshot(*source, gen);
        break;
    case SourceKind::device:
    case SourceKind::player:
    case SourceKind::homeassistant:
    case SourceKind::ffmpeg:
        fail(QStringLiteral("This camera kind is not available yet."), gen, false);
        break;
    }
}

void StreamController::stop()
{
    ++generation_;
    retryTask_.reset();
    mjpeg_.reset();
    snapshotTask_.reset();
    if (captureSession_) {
        captureSession_ = nullptr;
        Q_EMIT captureSessionChanged();
    }
    if (player_) {
        player_ = nullptr;
        Q_EMIT playerChanged();
    }
    hlsURL_.reset();
    setPlayerReady(false);
    setFrame(QImage());
    setSource(std::nullopt);
    setStatus(Status::idle());
}

std::optional<double> StreamController::savedAspect(const QUuid& id, const QSettings& settings)
{
    const double value = settings.value(aspectKey(id), 0.0).toDouble();
    if (value > 0)
        return value;
    return std::nullopt;
}

std::optional<double> StreamController::savedAspect(const QUuid& id) const
{
    return savedAspect(id, settings());
}

void StreamController::post(QImage image, int64_t gen)
{
    if (slot_.put(std::move(image), gen))
        QMetaObject::invokeMethod(this, &StreamController::deliverWaitingFrame,
                                  Qt::QueuedConnection);
}

void StreamController::postError(const QString& message, int64_t gen, bool retry)
{
    QMetaObject::invokeMethod(
        this, [this, message, gen, retry] { fail(message, gen, retry); }, Qt::QueuedConnection);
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
    retries_ = 0;
    setFrame(image);
    const double height = std::max(1.0, double(image.height()));
    setAspect(double(image.width()) / height);
    if (status_.kind != Status::Kind::live)
        setStatus(Status::live());
}

void StreamController::fail(const QString& message, int64_t gen, bool retry)
{
    if (gen != generation_ || playerReady_)
        return;
    if (!retry || !source_) {
        setStatus(Status::failed(message));
        return;
    }
    const int seconds = retries_ >= 4 ? 30 : std::min(2 << retries_, 30);
    ++retries_;
    setStatus(Status::failed(message + QStringLiteral(" Retrying in ") + QString::number(seconds) +
                             QStringLiteral(" s\u2026")));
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
    if (source_) {
        settings().setValue(aspectKey(source_->id), value);
        settings().sync();
    }
}

void StreamController::startMJPEG(const CameraSource& source, int64_t gen)
{
    std::optional<QNetworkRequest> request = source.request();
    if (!request) {
        fail(QStringLiteral("The address is not valid."), gen, false);
        return;
    }
    const std::weak_ptr<Link> link = link_;
    mjpeg_ = std::make_unique<MJPEGConnection>(
        std::move(*request), maxPixelSize_,
        [link, gen](QImage image) {
            if (const auto target = link.lock())
                target->post(std::move(image), gen);
        },
        [link, gen](QString message, bool retry) {
            if (const auto target = link.lock())
                target->postError(message, gen, retry);
        });
}

void StreamController::startSnapshot(const CameraSource& source, int64_t gen)
{
    std::optional<QNetworkRequest> request = source.request();
    if (!request) {
        fail(QStringLiteral("The address is not valid."), gen, false);
        return;
    }
    // The loop is owned here and destroyed by stop(), so its callbacks see a live controller.
    snapshotTask_ = std::make_unique<SnapshotLoop>(
        std::move(*request), SnapshotLoop::pollingInterval(source.interval), maxPixelSize_, delays_,
        [this, gen](const QImage& image) { deliver(image, gen); },
        [this, gen](const QString& message) { fail(message, gen, false); });
}

void StreamController::setStatus(Status status)
{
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
    Q_EMIT playerReadyChanged();
}
