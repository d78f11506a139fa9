#pragma once

#include "stream/pipeline.h"

#include <memory>

class MJPEGConnection;

// An MJPEG camera: one HTTP connection whose body is a run of JPEG pictures, decoded off the GUI
// thread at the controller's bound, which may change while it streams. The connection reports how
// the stream ended, with its own retry flag. GUI thread only.
class MJPEGPipeline final : public Pipeline
{
public:
    explicit MJPEGPipeline(PipelineContext context);
    ~MJPEGPipeline() override;

    // The connection decodes every picture at the bound it reads just before.
    void setMaxPixelSize(std::optional<int> maxPixelSize) override;
    QSize ownSize() const override;

private:
    std::unique_ptr<MJPEGConnection> connection_;
};
