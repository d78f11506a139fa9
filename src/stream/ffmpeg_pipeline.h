#pragma once

#include "net/camera_relay.h"
#include "stream/pipeline.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ChildProcess;

// An ffmpeg camera (RTSP above all): the ffmpeg program reads the camera, scales it down to the
// bound and writes JPEG pictures back to back, which are cut and decoded off the GUI thread as an
// MJPEG stream's are. When ffmpeg ends, the last line of its error output says why, and the
// controller starts it again after its back-off. Destroying the pipeline ends the program.
// GUI thread only.
class FFmpegPipeline final : public Pipeline
{
public:
    // Where the ffmpeg program is, if anywhere; tests point it elsewhere.
    using Locate = std::function<std::optional<QString>()>;

    explicit FFmpegPipeline(PipelineContext context, const Locate& locate = defaultLocate());
    ~FFmpegPipeline() override;

    static Locate defaultLocate();

    // ffmpeg's arguments for the blank-trimmed `address`. No credential is ever among them but
    // those written in an RTSP address: http(s) cameras reach ffmpeg through the local relay.
    static QStringList arguments(const QString& address, std::optional<int> maxPixelSize);

private:
    // Shared with the handler that reports ffmpeg's end; it goes after the program.
    std::shared_ptr<CameraRelay::Stream> relay_;
    std::unique_ptr<ChildProcess> process_;
};
