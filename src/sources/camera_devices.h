#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QVideoFrame;

// One way a camera can deliver pictures.
struct CameraFormat
{
    QSize resolution;
    double maxFrameRate = 0;

    friend bool operator==(const CameraFormat&, const CameraFormat&) = default;
};

// A video capture device of this computer, as the user picks it for a `device` camera.
struct CameraDevice
{
    QString uniqueID;      // stored as the camera's deviceID
    QString localizedName; // shown in the device picker
    QList<CameraFormat> formats;

    friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};

// A running capture of one device. Made on the GUI thread by CaptureSystem::openSession; from then
// on start(), stop() and the destructor run on the capture queue (captureQueue()), one at a time,
// in the order they were queued. start() may block while the device opens, which is why none of
// it ever runs on the GUI thread.
class CaptureSession
{
public:
    struct Callbacks
    {
        // Each picture of the device, on a capture or media thread; it must return quickly and
        // must not call back into the session.
        std::function<void(const QVideoFrame& frame)> frame;
        // The capture failed (the device could not be opened or went away), with the library's
        // own description; on the capture queue or a media thread.
        std::function<void(const QString& description)> error;
    };

    virtual ~CaptureSession() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The capture devices of this computer and the way to use them: the seam between local cameras
// and the media library, so tests can plug and unplug devices and answer the permission request.
//
// Threads: GUI thread, except where said otherwise; devicesChanged is emitted there.
class CaptureSystem : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The devices as the system lists them, asked afresh: nothing filtered, nothing sorted.
    virtual QList<CameraDevice> devices() const = 0;
    // The device the system picks, or none when it names none.
    virtual std::optional<CameraDevice> defaultDevice() const = 0;
    // Asks whether this user may capture video. Answers once, later (never inside the call), on
    // any thread.
    virtual void requestPermission(std::function<void(bool granted)> answer) = 0;
    // A session for `device` in `format` (none: the device's own choice), started by whoever
    // holds it, on the capture queue.
    virtual std::unique_ptr<CaptureSession> openSession(const CameraDevice& device,
                                                        std::optional<CameraFormat> format,
                                                        CaptureSession::Callbacks callbacks) = 0;

Q_SIGNALS:
    // A device was plugged in or out.
    void devicesChanged();
};

// The media library's capture system, made on first use (GUI thread) and kept for the life of
// the process, as the library's device monitor is.
CaptureSystem& systemCaptureSystem();

// Stateless look-ups of capture devices; every call asks the system afresh.
namespace CameraDevices {

QList<CameraDevice> all(const CaptureSystem& system = systemCaptureSystem());
// The device a camera's deviceID names. A non-empty ID gives that device or none: a camera bound
// to one device says it is not connected rather than switching to another. An empty ID gives the
// system's default device, else the first one listed, else none.
std::optional<CameraDevice> find(const QString& deviceID,
                                 const CaptureSystem& system = systemCaptureSystem());

// The format that stands for a "high quality" capture: the largest resolution that fits in
// 1920 × 1080, at the best frame rate offered for it. When every format is larger, the smallest
// one; none when the device lists no format.
std::optional<CameraFormat> highFormat(const QList<CameraFormat>& formats);

} // namespace CameraDevices
