/*
 * Stands in for real cameras in tests: devices, permission answers and sessions come from what the
 * test sets up. Opening a session splits it in two: the fake keeps the device, format and
 * callbacks for the test to use, while the caller gets an object that delivers no frames and only
 * notes its start, stop and destruction. Both sides share one log, guarded by a mutex because the
 * capture queue writes it while the test reads it.
 */
#include "support/fake_capture_system.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

// Held through shared_ptr by the fake and by each session, so a session destroyed after the fake
// can still log its "destroy" entry.
class FakeCaptureSystem::Recorder
{
public:
    void add(QString entry)
    {
        // Needs a live application object. The entry is replaced, not dropped, so a test comparing
        // the log sees the misplaced call.
        if (QThread::currentThread() == qApp->thread())
            entry = QStringLiteral("wrong thread");
        std::lock_guard guard(lock_);
        log_.append(entry);
    }

    QStringList log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }

private:
    mutable std::mutex lock_;
    QStringList log_;
};

namespace {

class RecordedSession final : public CaptureSession
{
public:
    RecordedSession(QString id, std::shared_ptr<FakeCaptureSystem::Recorder> recorder)
        : id_(std::move(id)), recorder_(std::move(recorder))
    {
    }
    ~RecordedSession() override { recorder_->add(QStringLiteral("destroy ") + id_); }
    void start() override { recorder_->add(QStringLiteral("start ") + id_); }
    void stop() override { recorder_->add(QStringLiteral("stop ") + id_); }

private:
    QString id_;
    std::shared_ptr<FakeCaptureSystem::Recorder> recorder_;
};

} // namespace

FakeCaptureSystem::FakeCaptureSystem() : recorder_(std::make_shared<Recorder>()) {}

FakeCaptureSystem::~FakeCaptureSystem() = default;

std::optional<CameraDevice> FakeCaptureSystem::defaultDevice() const
{
    for (const CameraDevice& device : devices_) {
        if (device.uniqueID == default_)
            return device;
    }
    return std::nullopt;
}

void FakeCaptureSystem::requestPermission(std::function<void(bool granted)> answer)
{
    if (!permission_) {
        waiting_.push_back(std::move(answer));
        return;
    }
    // Queued, so the callback never runs inside requestPermission; the answer is the one set now,
    // even if setPermission changes it before delivery.
    QMetaObject::invokeMethod(
        this, [answer = std::move(answer), granted = *permission_] { answer(granted); },
        Qt::QueuedConnection);
}

void FakeCaptureSystem::answer(bool granted)
{
    // The list is emptied before the first callback runs, so a request made from within a callback
    // waits for the next answer() instead of changing the list being looped over.
    for (const auto& waiting : std::exchange(waiting_, {}))
        waiting(granted);
}

std::unique_ptr<CaptureSession> FakeCaptureSystem::openSession(const CameraDevice& device,
                                                               std::optional<CameraFormat> format,
                                                               CaptureSession::Callbacks callbacks)
{
    sessions_.append(std::make_shared<Session>(Session{device, format, std::move(callbacks)}));
    return std::make_unique<RecordedSession>(device.uniqueID, recorder_);
}

void FakeCaptureSystem::plug(const CameraDevice& device, bool asDefault)
{
    devices_.append(device);
    if (asDefault)
        default_ = device.uniqueID;
    Q_EMIT devicesChanged();
}

void FakeCaptureSystem::unplug(const QString& uniqueID)
{
    devices_.removeIf([&](const CameraDevice& device) { return device.uniqueID == uniqueID; });
    Q_EMIT devicesChanged();
}

QStringList FakeCaptureSystem::log() const
{
    return recorder_->log();
}

CameraDevice fakeCameraDevice(const QString& uniqueID, const QStringList& formats)
{
    CameraDevice device{uniqueID, QStringLiteral("Camera ") + uniqueID, {}};
    for (const QString& format : formats) {
        // "1280x720@30" splits into "1280", "720" and "30"; at() needs all three parts to be
        // present.
        const QStringList parts = format.split(QRegularExpression(QStringLiteral("[x@]")));
        device.formats.append(
            CameraFormat{QSize(parts.at(0).toInt(), parts.at(1).toInt()), parts.at(2).toDouble()});
    }
    return device;
}
