#include "base/messages.h"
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

struct PipelineRow
{
    SourceKind kind;
    std::unique_ptr<Pipeline> (*make)(PipelineContext);
};

// Each kind's pipeline; what else the core knows of a kind is in sourceKindTable.
constexpr std::array<PipelineRow, sourceKindCount> pipelineTable{{
    {SourceKind::device, make<DevicePipeline>},
    {SourceKind::mjpeg, make<MJPEGPipeline>},
    {SourceKind::snapshot, make<SnapshotPipeline>},
    {SourceKind::player, make<PlayerPipeline>},
    {SourceKind::homeassistant, make<HomeAssistantPipeline>},
    {SourceKind::ffmpeg, make<FFmpegPipeline>},
}};
static_assert(hasOneRowPerKind(pipelineTable));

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
    return pipelineTable[std::size_t(kind)].make(std::move(context));
}
