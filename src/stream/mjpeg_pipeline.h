#pragma once

#include "stream/pipeline.h"

#include <functional>
#include <memory>

class MJPEGConnection;
class QObject;

// An MJPEG camera: one HTTP connection whose body is a run of JPEG pictures, decoded off the GUI
// thread at the controller's bound, which may change while it streams. The connection reports how
// the stream ended, with its own retry flag. GUI thread only.
class MJPEGPipeline final : public Pipeline
{
public:
    // `settled`, when given, is called once on the GUI thread: when the first picture has been
    // decoded, or when the stream ended before one.
    explicit MJPEGPipeline(PipelineContext context, std::function<void()> settled = {});
    ~MJPEGPipeline() override;

    // The connection decodes every picture at the bound it reads just before.
    void setMaxPixelSize(std::optional<int> maxPixelSize) override;
    QSize ownSize() const override;

private:
    // Where `settled` is delivered; outlives the connection, whose callbacks post to it.
    std::unique_ptr<QObject> guiThread_;
    std::unique_ptr<MJPEGConnection> connection_;
};
