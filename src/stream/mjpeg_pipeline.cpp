#include "stream/mjpeg_pipeline.h"

#include "net/certificate_trust.h"
#include "net/mjpeg_connection.h"

#include <QObject>

#include <atomic>

namespace {

// Calls `settled` once, on the thread of `context`, from whichever thread gets there first.
std::function<void()> onceOnThreadOf(QObject* context, std::function<void()> settled)
{
    if (!settled)
        return [] {};
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [context, done, settled = std::move(settled)] {
        if (!done->exchange(true))
            QMetaObject::invokeMethod(context, settled, Qt::QueuedConnection);
    };
}

} // namespace

MJPEGPipeline::MJPEGPipeline(PipelineContext context, std::function<void()> settled)
    : guiThread_(std::make_unique<QObject>())
{
    std::optional<QNetworkRequest> request = cameraRequest(context);
    if (!request)
        return;
    const PipelineSink sink = context.sink;
    const std::function<void()> settle = onceOnThreadOf(guiThread_.get(), std::move(settled));
    // The connection decides the handshake on its thread; a refusal is told with the failure.
    const std::shared_ptr<CertificateTrust> trust = CertificateTrust::of(*request);
    connection_ = std::make_unique<MJPEGConnection>(
        std::move(*request), context.maxPixelSize,
        [sink, settle](QImage image) {
            sink.post(std::move(image));
            settle();
        },
        [sink, trust, settle](QString message, bool retry) {
            sink.postError(message, retry, takeRefusedCertificate(trust.get()));
            settle();
        });
}

MJPEGPipeline::~MJPEGPipeline() = default;

void MJPEGPipeline::setMaxPixelSize(std::optional<int> maxPixelSize)
{
    if (connection_)
        connection_->setMaxPixelSize(maxPixelSize);
}

QSize MJPEGPipeline::ownSize() const
{
    return connection_ ? connection_->ownSize() : QSize();
}
