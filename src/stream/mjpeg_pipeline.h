#pragma once

#include "stream/pipeline.h"

#include <memory>

class MJPEGConnection;

// An MJPEG camera: one HTTP connection whose body is a run of JPEG pictures, decoded off the GUI
// thread at the controller's bound. The connection reports how the stream ended, with its own
// retry flag. GUI thread only.
class MJPEGPipeline final : public Pipeline
{
public:
    explicit MJPEGPipeline(PipelineContext context);
    ~MJPEGPipeline() override;

private:
    std::unique_ptr<MJPEGConnection> connection_;
};
