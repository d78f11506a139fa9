#include "frames/messages.h"
#include "stream/device_pipeline.h"
#include "stream/ffmpeg_pipeline.h"
#include "stream/home_assistant_pipeline.h"
#include "stream/mjpeg_pipeline.h"
#include "stream/pipeline.h"
#include "stream/player_pipeline.h"
#include "stream/snapshot_pipeline.h"

#include <array>

namespace {

template <typename Kind> std::unique_ptr<Pipeline> make(PipelineContext context)
{
    return std::make_unique<Kind>(std::move(context));
}

struct KindEntry
{
    SourceKind kind;
    bool usesToken;
    bool watchesPictures;
    bool limitsConnecting;
    std::unique_ptr<Pipeline> (*make)(PipelineContext);
};

// The one place where camera kinds meet their pipelines.
constexpr std::array kinds{
    KindEntry{SourceKind::device, false, false, false, make<DevicePipeline>},
    KindEntry{SourceKind::mjpeg, true, true, true, make<MJPEGPipeline>},
    KindEntry{SourceKind::snapshot, true, false, false, make<SnapshotPipeline>},
    KindEntry{SourceKind::player, true, true, true, make<PlayerPipeline>},
    KindEntry{SourceKind::homeassistant, true, true, true, make<HomeAssistantPipeline>},
    KindEntry{SourceKind::ffmpeg, true, true, true, make<FFmpegPipeline>},
};

const KindEntry& entry(SourceKind kind)
{
    for (const KindEntry& e : kinds) {
        if (e.kind == kind)
            return e;
    }
    Q_UNREACHABLE();
}

} // namespace

std::optional<QNetworkRequest> cameraRequest(const PipelineContext& context)
{
    std::optional<QNetworkRequest> request = context.source.request(context.token);
    if (!request)
        context.sink.fail(Messages::addressNotValid(), false);
    return request;
}

std::unique_ptr<Pipeline> makePipeline(PipelineContext context)
{
    const SourceKind kind = context.source.kind;
    return entry(kind).make(std::move(context));
}

bool pipelineUsesToken(SourceKind kind)
{
    return entry(kind).usesToken;
}

bool pipelineLimitsConnecting(SourceKind kind)
{
    return entry(kind).limitsConnecting;
}

bool pipelineWatchesPictures(SourceKind kind)
{
    return entry(kind).watchesPictures;
}
