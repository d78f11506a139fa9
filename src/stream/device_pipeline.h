#pragma once

#include "sources/camera_devices.h"
#include "stream/pipeline.h"
#include "stream/queued_calls.h"

#include <QObject>

#include <memory>

class FrameSlot;
class PictureSurface;

// A camera of this computer. Asks for permission, finds the device the camera names (no fallback
// for a chosen one), takes its "high" format for the aspect ratio, publishes a capture surface and
// turns live as soon as the session is set up. The session runs on the capture queue
// (CaptureQueue): started there after it is set up, stopped and destroyed there when this pipeline
// goes, so a restart of the same device always closes it before it opens it again. Pictures are
// converted on the thread that delivers them and shown newest first; they do not pass through the
// controller. A device that goes away fails with retry; a device that cannot be opened, without.
//
// Threads: made and destroyed on the GUI thread, where all its reports run; the permission
// answer, the pictures and the session's errors reach it through a relay that its destructor cuts.
class DevicePipeline final : public QObject, public Pipeline
{
    Q_OBJECT

public:
    // Over the media library's devices.
    explicit DevicePipeline(PipelineContext context);
    // `system` must outlive the pipeline.
    DevicePipeline(PipelineContext context, CaptureSystem& system);
    ~DevicePipeline() override;

private:
    void answered(bool granted);
    void captureFailed(const QString& description);
    void devicesChanged();
    void showNewestPicture();
    bool deviceListed() const;
    QString notConnected() const;
    // Withdraws the surface and queues the session's stop and destruction.
    void closeSession();

    QString deviceID_;
    PipelineSink sink_;
    CaptureSystem& system_;
    std::shared_ptr<QueuedCalls<DevicePipeline>> relay_;
    std::shared_ptr<FrameSlot> pictures_;
    QString openedID_; // the device in use, once there is one
    std::shared_ptr<CaptureSession> session_;
    std::unique_ptr<PictureSurface> surface_;
};
