#include "stream/mjpeg_pipeline.h"

#include "frames/mjpeg_connection.h"

MJPEGPipeline::MJPEGPipeline(PipelineContext context)
{
    std::optional<QNetworkRequest> request = cameraRequest(context);
    if (!request)
        return;
    const PipelineSink sink = context.sink;
    connection_ = std::make_unique<MJPEGConnection>(
        std::move(*request), context.maxPixelSize,
        [sink](QImage image) { sink.post(std::move(image)); },
        [sink](QString message, bool retry) { sink.postError(message, retry); });
}

MJPEGPipeline::~MJPEGPipeline() = default;
