#include "stream/player_pipeline.h"

#include "base/messages.h"
#include "net/camera_relay.h"
#include "stream/played_stream.h"

PlayerPipeline::PlayerPipeline(PipelineContext context)
{
    const std::optional<QNetworkRequest> request = cameraRequest(context);
    if (!request)
        return;
    const QUrl url = request->url();
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || CameraRelay::bypassedForBenchmark()) {
        stream_ = std::make_unique<PlayedStream>(url.adjusted(QUrl::RemoveUserInfo), nullptr,
                                                 context.sink);
        return;
    }
    QString error;
    std::unique_ptr<CameraRelay::Stream> relay =
        CameraRelay::open(*request, /*relaysOtherOrigins=*/false, &error);
    if (!relay) {
        context.sink.fail(Messages::relayNotOpened(error), true);
        return;
    }
    stream_ = std::make_unique<PlayedStream>(url, std::move(relay), context.sink);
}

PlayerPipeline::~PlayerPipeline() = default;
