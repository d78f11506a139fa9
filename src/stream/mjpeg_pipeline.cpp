#include "stream/mjpeg_pipeline.h"

#include "net/certificate_trust.h"
#include "net/mjpeg_connection.h"

MJPEGPipeline::MJPEGPipeline(PipelineContext context)
{
    std::optional<QNetworkRequest> request = cameraRequest(context);
    if (!request)
        return;
    const PipelineSink sink = context.sink;
    // The connection decides the handshake on its thread; a refusal is told with the failure.
    const std::shared_ptr<CertificateTrust> trust = CertificateTrust::of(*request);
    connection_ = std::make_unique<MJPEGConnection>(
        std::move(*request), context.maxPixelSize,
        [sink](QImage image) { sink.post(std::move(image)); },
        [sink, trust](QString message, bool retry) {
            sink.postError(message, retry, takeRefusedCertificate(trust.get()));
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
