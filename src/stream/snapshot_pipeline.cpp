#include "stream/snapshot_pipeline.h"

#include "net/certificate_trust.h"
#include "stream/snapshot_loop.h"

SnapshotPipeline::SnapshotPipeline(PipelineContext context)
{
    std::optional<QNetworkRequest> request = cameraRequest(context);
    if (!request)
        return;
    const PipelineSink sink = context.sink;
    const std::shared_ptr<CertificateTrust> trust = CertificateTrust::of(*request);
    loop_ = std::make_unique<SnapshotLoop>(
        std::move(*request), SnapshotLoop::pollingInterval(context.source.interval),
        context.maxPixelSize, context.delays, [sink](const QImage& image) { sink.deliver(image); },
        [sink, trust](const QString& message, SnapshotLoop::Afterwards afterwards) {
            sink.fail(message, afterwards == SnapshotLoop::Afterwards::retryLater,
                      takeRefusedCertificate(trust.get()));
        });
}

SnapshotPipeline::~SnapshotPipeline() = default;

void SnapshotPipeline::setMaxPixelSize(std::optional<int> maxPixelSize)
{
    if (loop_)
        loop_->setMaxPixelSize(maxPixelSize);
}
