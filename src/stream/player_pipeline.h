#pragma once

#include "stream/pipeline.h"

#include <memory>

class PlayedStream;

// An HLS or MP4 camera, played by the media player with the camera's headers on every request.
// GUI thread only.
class PlayerPipeline final : public Pipeline
{
public:
    explicit PlayerPipeline(PipelineContext context);
    ~PlayerPipeline() override;

private:
    std::unique_ptr<PlayedStream> stream_;
};
