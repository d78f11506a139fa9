#pragma once

#include "onvif/onvif_client.h"
#include "onvif/onvif_messages.h"
#include "onvif/ptz_requests.h"
#include "sources/camera_source.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// Pan, tilt and zoom of one camera added from its ONVIF device, for one opening of the popup: the
// PTZ service's address and the camera's clock are read once, when it is made. Credentials come
// from the camera's address. A held direction sends ContinuousMove (speed 0.5, Timeout PT1S)
// again every repeatEvery; letting go sends Stop, but not before minimumMove has passed since the
// press, so a short tap still moves. stop() ends any move at once (the popup closes, the view
// loses the focus, the stream stops), so a lost release never leaves a camera turning. The PTZ
// service's requests go one at a time, in order (PtzRequests): Stop is the last the camera gets.
//
// GUI thread.
class PtzControl : public QObject
{
    Q_OBJECT

public:
    enum class Direction { panLeft, panRight, tiltUp, tiltDown, zoomIn, zoomOut };

    static constexpr std::chrono::milliseconds repeatEvery{500};
    static constexpr std::chrono::milliseconds minimumMove{300};
    static constexpr double speed = 0.5;

    // `camera` must have an onvif link.
    explicit PtzControl(const CameraSource& camera, DelayFactory delays = realDelays(),
                        QObject* parent = nullptr);
    ~PtzControl() override;

    // Ends any move and deletes the control once the camera has answered its Stop (or not, within
    // the answer time): the popup that made it may be gone by then. It leaves its parent.
    void shutDown();

    void press(Direction direction);
    void release();
    void stop();
    void gotoPreset(const QString& token);

    QList<OnvifMessages::Preset> presets() const { return presets_; }
    bool moving() const { return held_.has_value() || minimum_ != nullptr; }

Q_SIGNALS:
    void presetsChanged();
    // The camera refused a move or a preset.
    void refused();

private:
    void ready();
    void sendMove();
    void sendStop();

    DelayFactory delays_;
    QString profile_;
    OnvifClient client_;
    PtzRequests requests_;    // destroyed before the client, which then drops their answers
    std::optional<QUrl> ptz_; // once known
    QList<OnvifMessages::Preset> presets_;
    std::optional<Direction> held_;
    std::optional<Direction> pending_; // pressed before the service was known
    std::unique_ptr<PendingDelay> repeat_;
    std::unique_ptr<PendingDelay> minimum_;
    bool releasedEarly_ = false;
    bool shuttingDown_ = false;
    int stopsInFlight_ = 0;
};
