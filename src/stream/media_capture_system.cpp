// The capture system of the running program: Qt Multimedia's devices and sessions, with the
// platform's answer to the permission question.

#include "platform/camera_permission.h"
#include "sources/camera_devices.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace {

CameraDevice cameraDevice(const QCameraDevice& device)
{
    CameraDevice camera{QString::fromUtf8(device.id()), device.description(), {}};
    for (const QCameraFormat& format : device.videoFormats()) {
        const CameraFormat entry{format.resolution(), double(format.maxFrameRate())};
        if (!camera.formats.contains(entry)) // the same size and rate in several pixel formats
            camera.formats.append(entry);
    }
    return camera;
}

// The device's own format for a size and rate; among equals one the frame conversion handles
// without Qt's fallback (a camera's JPEG pictures are decoded by GStreamer either way).
QCameraFormat cameraFormat(const QCameraDevice& device, const std::optional<CameraFormat>& wanted)
{
    if (!wanted)
        return {};
    QCameraFormat chosen;
    for (const QCameraFormat& format : device.videoFormats()) {
        if (format.resolution() != wanted->resolution ||
            std::abs(format.maxFrameRate() - wanted->maxFrameRate) > 0.01)
            continue;
        if (chosen.isNull() || format.pixelFormat() != QVideoFrameFormat::Format_Jpeg)
            chosen = format;
    }
    return chosen;
}

// The media library's objects are made, started, stopped and destroyed on the capture queue; only
// the device values, which are shared read-only data, come from the GUI thread.
class MediaCaptureSession final : public CaptureSession
{
public:
    MediaCaptureSession(QCameraDevice device, QCameraFormat format, Callbacks callbacks)
        : device_(std::move(device)), format_(std::move(format)), callbacks_(std::move(callbacks))
    {
    }

    void start() override
    {
        if (device_.isNull()) {
            callbacks_.error(QString()); // unplugged before it could be opened
            return;
        }
        camera_ = std::make_unique<QCamera>(device_);
        if (!format_.isNull())
            camera_->setCameraFormat(format_);
        sink_ = std::make_unique<QVideoSink>();
        session_ = std::make_unique<QMediaCaptureSession>();
        // No context object: pictures are converted on the thread that delivers them.
        QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, callbacks_.frame);
        QObject::connect(camera_.get(), &QCamera::errorOccurred,
                         [report = callbacks_.error](QCamera::Error error, const QString& text) {
                             if (error != QCamera::NoError)
                                 report(text);
                         });
        session_->setCamera(camera_.get());
        session_->setVideoSink(sink_.get());
        camera_->start();
    }

    void stop() override
    {
        if (camera_)
            camera_->stop();
    }

private:
    QCameraDevice device_;
    QCameraFormat format_;
    Callbacks callbacks_;
    // Destroyed in reverse: the session lets go of the sink and the camera first.
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QVideoSink> sink_;
    std::unique_ptr<QMediaCaptureSession> session_;
};

class MediaCaptureSystem final : public CaptureSystem
{
public:
    MediaCaptureSystem()
    {
        connect(&monitor_, &QMediaDevices::videoInputsChanged, this,
                &CaptureSystem::devicesChanged);
    }

    QList<CameraDevice> devices() const override
    {
        QList<CameraDevice> devices;
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            devices.append(cameraDevice(device));
        return devices;
    }

    std::optional<CameraDevice> defaultDevice() const override
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        return device.isNull() ? std::nullopt : std::optional(cameraDevice(device));
    }

    void requestPermission(std::function<void(bool granted)> answer) override
    {
        requestCameraPermission(std::move(answer));
    }

    std::unique_ptr<CaptureSession> openSession(const CameraDevice& device,
                                                std::optional<CameraFormat> format,
                                                CaptureSession::Callbacks callbacks) override
    {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        const auto match = std::find_if(inputs.begin(), inputs.end(), [&](const auto& input) {
            return QString::fromUtf8(input.id()) == device.uniqueID;
        });
        const QCameraDevice chosen = match == inputs.end() ? QCameraDevice() : *match;
        return std::make_unique<MediaCaptureSession>(chosen, cameraFormat(chosen, format),
                                                     std::move(callbacks));
    }

private:
    QMediaDevices monitor_;
};

} // namespace

CaptureSystem& systemCaptureSystem()
{
    static MediaCaptureSystem* const system = new MediaCaptureSystem; // lives as long as Qt's own
    return *system;
}
