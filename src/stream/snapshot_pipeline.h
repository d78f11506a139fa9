#pragma once

#include "stream/pipeline.h"

#include <memory>

class SnapshotLoop;

// A camera that serves one JPEG picture per request: fetched again at the camera's interval.
// Failures are shown without a retry of their own, since the polling goes on; only a picture past
// the size ceiling stops the polling and leaves the next start to the controller's back-off.
// GUI thread only.
class SnapshotPipeline final : public Pipeline
{
public:
    explicit SnapshotPipeline(PipelineContext context);
    ~SnapshotPipeline() override;

    // From the next fetch on.
    void setMaxPixelSize(std::optional<int> maxPixelSize) override;

private:
    std::unique_ptr<SnapshotLoop> loop_;
};
