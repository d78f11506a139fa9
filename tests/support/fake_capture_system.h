#pragma once

#include "sources/camera_devices.h"

#include <QStringList>
#include <QVideoFrame>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Capture devices for tests: plugged and unplugged by hand, a permission answer given at once or
// when the test says, and sessions that record what the capture queue did with them. GUI thread,
// except the session log, which the capture queue writes.
class FakeCaptureSystem final : public CaptureSystem
{
public:
    // A session made by openSession: what the pipeline wired it to.
    struct Session
    {
        CameraDevice device;
        std::optional<CameraFormat> format;
        CaptureSession::Callbacks callbacks;
    };

    FakeCaptureSystem();
    ~FakeCaptureSystem() override;

    QList<CameraDevice> devices() const override { return devices_; }
    std::optional<CameraDevice> defaultDevice() const override;
    void requestPermission(std::function<void(bool granted)> answer) override;
    std::unique_ptr<CaptureSession> openSession(const CameraDevice& device,
                                                std::optional<CameraFormat> format,
                                                CaptureSession::Callbacks callbacks) override;

    // Lists the device (last), as the default one when asked; announces the change.
    void plug(const CameraDevice& device, bool asDefault = false);
    void unplug(const QString& uniqueID);

    // The answer given to every request, on the next turn of the event loop; none keeps requests
    // waiting for answer().
    void setPermission(std::optional<bool> granted) { permission_ = granted; }
    void answer(bool granted);
    int waitingRequests() const { return int(waiting_.size()); }

    QList<std::shared_ptr<Session>> sessions() const { return sessions_; }
    // "start <uniqueID>", "stop <uniqueID>", "destroy <uniqueID>" in the order the capture queue
    // ran them; "wrong thread" when one ran on the GUI thread.
    QStringList log() const;

    class Recorder;

private:
    QList<CameraDevice> devices_;
    QString default_;
    std::optional<bool> permission_ = true;
    std::vector<std::function<void(bool)>> waiting_;
    QList<std::shared_ptr<Session>> sessions_;
    std::shared_ptr<Recorder> recorder_;
};

// A device with these formats ("WxH@fps").
CameraDevice fakeCameraDevice(const QString& uniqueID, const QStringList& formats = {});
