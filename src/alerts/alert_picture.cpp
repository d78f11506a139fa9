#include "alerts/alert_picture.h"

#include "homeassistant/home_assistant.h"
#include "net/camera_policy.h"
#include "net/certificate_trust.h"
#include "stream/snapshot_loop.h"
#include "stream/stream_controller.h"

#include <QTimer>

AlertPicture::AlertPicture(const CameraSource& camera, const std::optional<QString>& token,
                           Options options, Done done)
    : options_(std::move(options)), done_(std::move(done))
{
    limit_ = options_.delays(options_.limit, [this] { finish({}); });
    if (camera.kind == SourceKind::homeassistant) {
        const std::optional<QUrl> base = HomeAssistant::baseURL(camera.url);
        if (base && camera.entity && token) {
            fetchSnapshot(camera, *token);
            return;
        }
        // Nothing to ask for: report from the event loop, as for every other way.
        QTimer::singleShot(0, this, [this] { finish({}); });
        return;
    }
    streamOnePicture(camera);
}

AlertPicture::~AlertPicture()
{
    if (stream_)
        stream_->stop();
}

void AlertPicture::fetchSnapshot(const CameraSource& camera, const QString& token)
{
    const QUrl address =
        HomeAssistant::appendingPath(*HomeAssistant::baseURL(camera.url),
                                     QStringLiteral("api/camera_proxy/") +
                                         HomeAssistant::pathSegment(*camera.entity));
    const QNetworkRequest request = bearerServerRequest(
        address, token, std::make_shared<CertificateTrust>(camera.certificateSHA256));
    // One fetch: the interval never passes before the first picture ends the loop.
    snapshot_ = std::make_unique<SnapshotLoop>(
        request, std::chrono::hours(1), options_.maxSide, options_.delays,
        [this](const QImage& picture) { finish(picture); },
        [this](const QString&, SnapshotLoop::Afterwards) { finish({}); });
}

void AlertPicture::streamOnePicture(const CameraSource& camera)
{
    stream_ = options_.makeController ? options_.makeController(this) : new StreamController(this);
    stream_->setMaxPixelSize(options_.maxSide);
    connect(stream_, &StreamController::frameChanged, this, [this] {
        if (!stream_->frame().isNull())
            finish(stream_->frame());
    });
    connect(stream_, &StreamController::statusChanged, this, [this] {
        // A camera that fails now would only be retried after the limit.
        if (stream_->status().isFailed())
            finish({});
    });
    stream_->start(camera);
}

void AlertPicture::finish(const QImage& picture)
{
    if (finished_)
        return;
    finished_ = true;
    limit_.reset();
    QImage scaled = picture;
    if (!scaled.isNull() && (scaled.width() > options_.maxSide || scaled.height() > options_.maxSide))
        scaled = scaled.scaled(options_.maxSide, options_.maxSide, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    // Reported from the event loop: the report may drop this object, which must not happen inside
    // a callback of the loop or the controller it owns.
    QTimer::singleShot(0, this, [this, scaled] {
        snapshot_.reset();
        if (stream_)
            stream_->stop();
        std::exchange(done_, {})(scaled);
    });
}
