#include "frames/messages.h"
#include "stream/device_pipeline.h"
#include "stream/mjpeg_pipeline.h"
#include "stream/pipeline.h"
#include "stream/snapshot_pipeline.h"

#include <array>

namespace {

// A kind whose pipeline this build does not have: says so, without retry.
class UnavailablePipeline final : public Pipeline
{
public:
    explicit UnavailablePipeline(PipelineContext context)
    {
        context.sink.fail(Messages::kindNotAvailable(), false);
    }
};

template <typename Kind> std::unique_ptr<Pipeline> make(PipelineContext context)
{
    return std::make_unique<Kind>(std::move(context));
}

struct KindEntry
{
    SourceKind kind;
    bool usesToken;
    std::unique_ptr<Pipeline> (*make)(PipelineContext);
};

// The one place where camera kinds meet their pipelines.
constexpr std::array kinds{
    KindEntry{SourceKind::device, false, make<DevicePipeline>},
    KindEntry{SourceKind::mjpeg, true, make<MJPEGPipeline>},
    KindEntry{SourceKind::snapshot, true, make<SnapshotPipeline>},
    KindEntry{SourceKind::player, true, make<UnavailablePipeline>},
    KindEntry{SourceKind::homeassistant, true, make<UnavailablePipeline>},
    KindEntry{SourceKind::ffmpeg, true, make<UnavailablePipeline>},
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
