#include "stream/snapshot_pipeline.h"

#include "stream/snapshot_loop.h"

SnapshotPipeline::SnapshotPipeline(PipelineContext context)
{
    std::optional<QNetworkRequest> request = cameraRequest(context);
    if (!request)
        return;
    const PipelineSink sink = context.sink;
    loop_ = std::make_unique<SnapshotLoop>(
        std::move(*request), SnapshotLoop::pollingInterval(context.source.interval),
        context.maxPixelSize, context.delays, [sink](const QImage& image) { sink.deliver(image); },
        [sink](const QString& message) { sink.fail(message, false); });
}

SnapshotPipeline::~SnapshotPipeline() = default;
