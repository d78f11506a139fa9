#pragma once

#include "net/camera_relay.h"
#include "stream/pipeline.h"
#include "stream/queued_calls.h"

#include <QObject>
#include <QStringList>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>

class ChildProcess;
class HardwareDecoding;

// An ffmpeg camera (RTSP above all): the ffmpeg program reads the camera, drops to the display
// rate (deciding on each picture as it comes, never waiting for the next), scales down to the
// bound and writes raw pictures (YUV4MPEG2), of which the newest is converted on the reader
// thread (RawPictureReader). When ffmpeg ends, the last line of its error output says why, and
// the controller starts it again after its back-off. Two ends are not failures and start ffmpeg
// again at once: a start on a hardware decoder that ends before its first picture (again in
// software), and a stream that changes its size (ffmpeg refuses to write a picture of another
// size than its stream header's). A camera that changes its size again within sizeChangeWindow
// of that restart waits as a failed stream would (2, 4, 8, 16, then 30 s), with its last picture
// on show. Destroying the pipeline ends the program.
//
// Threads: made, used and destroyed on the GUI thread. The reader thread posts pictures to the
// sink and reaches the pipeline only through queued reports that the destructor cuts off.
class FFmpegPipeline final : public QObject, public Pipeline
{
    Q_OBJECT

public:
    // Where the ffmpeg program is, if anywhere; tests point it elsewhere.
    using Locate = std::function<std::optional<QString>()>;

    explicit FFmpegPipeline(PipelineContext context, const Locate& locate = defaultLocate(),
                            std::shared_ptr<HardwareDecoding> hardware = {});
    ~FFmpegPipeline() override;

    static Locate defaultLocate();

    // ffmpeg's arguments for the blank-trimmed `address`, decoding on `hardwareNode` when given.
    // No credential is ever among them but those written in an RTSP address: http(s) cameras
    // reach ffmpeg through the local relay.
    static QStringList arguments(const QString& address, std::optional<int> maxPixelSize,
                                 const std::optional<QString>& hardwareNode = std::nullopt);

    // The filter that drops a camera's pictures to at most 15 a second without holding any back.
    static QString displayRateFilter();

    static constexpr std::chrono::milliseconds sizeChangeWindow{10'000};

    // Waiting to start again after a size change is no stall.
    bool recoverFromStall() override { return relaunch_ != nullptr; }

    // ffmpeg's scaling is fixed at its start: a new bound starts ffmpeg again at once, the last
    // picture staying on show until the first one at the new size.
    void setMaxPixelSize(std::optional<int> maxPixelSize) override;
    bool restartsToResize() const override { return true; }
    // As ffmpeg describes the camera's video.
    QSize ownSize() const override;

private:
    struct Run;

    void launch(const std::optional<QString>& hardwareNode);
    void ended(const std::shared_ptr<Run>& run, int status);
    void unreadable(const std::shared_ptr<Run>& run);
    void sizeChanged();

    PipelineSink sink_;
    std::optional<int> maxPixelSize_;
    QString program_;
    QString address_;
    std::shared_ptr<QueuedCalls<FFmpegPipeline>> reports_;
    // Shared with the handler that reports ffmpeg's end; it goes after the program.
    std::shared_ptr<CameraRelay::Stream> relay_;
    std::shared_ptr<Run> run_;
    std::optional<QString> hardwareNode_; // of the current run
    QSize earlierOwnSize_;                // as an earlier run described it
    std::unique_ptr<ChildProcess> process_;

    DelayFactory delays_;
    std::unique_ptr<PendingDelay> relaunch_;    // the wait before starting again
    std::unique_ptr<PendingDelay> sizeWindow_;  // since the last start after a size change
    int quickSizeChanges_ = 0;                  // in a row, each within the window
};
