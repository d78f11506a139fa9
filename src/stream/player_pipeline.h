#pragma once

#include "stream/pipeline.h"

#include <memory>

class PlayedStream;

// An HLS or MP4 camera, played by the media player through the camera relay (http and https
// addresses; others go to the player as they are, without credentials). GUI thread only.
class PlayerPipeline final : public Pipeline
{
public:
    explicit PlayerPipeline(PipelineContext context);
    ~PlayerPipeline() override;

private:
    std::unique_ptr<PlayedStream> stream_;
};
