#include "stream/device_pipeline.h"

#include "base/messages.h"
#include "stream/capture_queue.h"
#include "stream/frame_slot.h"
#include "stream/picture_surface.h"
#include "stream/video_frame_image.h"

#include <algorithm>

DevicePipeline::DevicePipeline(PipelineContext context)
    : DevicePipeline(std::move(context), systemCaptureSystem())
{
}

DevicePipeline::DevicePipeline(PipelineContext context, CaptureSystem& system)
    : deviceID_(context.source.deviceID), sink_(context.sink), system_(system),
      relay_(std::make_shared<QueuedCalls<DevicePipeline>>(this)),
      pictures_(std::make_shared<FrameSlot>())
{
    connect(&system_, &CaptureSystem::devicesChanged, this, &DevicePipeline::devicesChanged);
    system_.requestPermission([relay = relay_](bool granted) {
        relay->post([granted](DevicePipeline& pipeline) { pipeline.answered(granted); });
    });
}

DevicePipeline::~DevicePipeline()
{
    relay_->cut();
    closeSession();
}

void DevicePipeline::answered(bool granted)
{
    if (!granted) {
        sink_.fail(Messages::noCameraAccess(), false);
        return;
    }
    const std::optional<CameraDevice> device = CameraDevices::find(deviceID_, system_);
    if (!device) {
        sink_.fail(notConnected(), true);
        return;
    }
    const std::optional<CameraFormat> format = CameraDevices::highFormat(device->formats);
    if (format)
        sink_.setAspect(double(format->resolution.width()) /
                        std::max(1, format->resolution.height()));

    openedID_ = device->uniqueID;
    CaptureSession::Callbacks callbacks;
    // Every picture is converted where it arrives; the GUI thread is woken once per waiting one.
    callbacks.frame = [pictures = pictures_, relay = relay_](const QVideoFrame& frame) {
        QImage image = imageFromVideoFrame(frame);
        if (!image.isNull() && pictures->put(std::move(image), 0))
            relay->post([](DevicePipeline& pipeline) { pipeline.showNewestPicture(); });
    };
    callbacks.error = [relay = relay_](const QString& description) {
        relay->post(
            [description](DevicePipeline& pipeline) { pipeline.captureFailed(description); });
    };
    session_ = system_.openSession(*device, format, std::move(callbacks));
    surface_ = std::make_unique<PictureSurface>();
    sink_.setCaptureSession(surface_.get());
    sink_.setLive();
    CaptureQueue::post([session = session_] { session->start(); });
}

void DevicePipeline::captureFailed(const QString& description)
{
    if (!session_)
        return; // reported already
    closeSession();
    // A device that went away heals when it comes back; one that is there but will not open
    // needs the user (another program holds it, a driver fault).
    if (deviceListed())
        sink_.fail(Messages::cameraNotOpened(description), false);
    else
        sink_.fail(notConnected(), true);
}

void DevicePipeline::devicesChanged()
{
    if (session_ && !deviceListed()) {
        closeSession();
        sink_.fail(notConnected(), true);
    }
}

void DevicePipeline::showNewestPicture()
{
    const std::optional<FrameSlot::Entry> newest = pictures_->take();
    if (!newest || !surface_)
        return;
    // The device's pictures have the last word on the aspect, should they differ from its format.
    const QSize size = newest->image.size();
    if (size != surface_->picture().size())
        sink_.setAspect(double(size.width()) / std::max(1, size.height()));
    surface_->show(newest->image);
}

bool DevicePipeline::deviceListed() const
{
    const QList<CameraDevice> devices = system_.devices();
    return std::any_of(devices.begin(), devices.end(),
                       [&](const CameraDevice& device) { return device.uniqueID == openedID_; });
}

QString DevicePipeline::notConnected() const
{
    return deviceID_.isEmpty() ? Messages::noCameraConnected() : Messages::cameraNotConnected();
}

void DevicePipeline::closeSession()
{
    if (!session_)
        return;
    // The views let go of the surface before it is destroyed.
    sink_.setCaptureSession(nullptr);
    surface_.reset();
    // The last reference goes on the queue, so the session is destroyed where it ran.
    CaptureQueue::post([session = std::move(session_)]() mutable {
        session->stop();
        session.reset();
    });
}
