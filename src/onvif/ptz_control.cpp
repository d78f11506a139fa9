#include "onvif/ptz_control.h"

#include "onvif/onvif_login.h"

namespace {

using Outcome = OnvifClient::Result::Outcome;

} // namespace

PtzControl::PtzControl(const CameraSource& camera, DelayFactory delays, QObject* parent)
    : QObject(parent), delays_(delays), profile_(camera.onvif ? camera.onvif->profile : QString()),
      client_(QUrl(camera.onvif ? camera.onvif->device : QString(), QUrl::StrictMode),
              onvifLogin(camera).user, onvifLogin(camera).password, delays),
      requests_(client_)
{
    client_.readClock([this](const OnvifClient::Result&) {
        client_.call(client_.device(), OnvifMessages::getServices(),
                     [this](const OnvifClient::Result& services) {
                         if (services.outcome == Outcome::answered) {
                             const QUrl ptz = OnvifMessages::fromServices(services.answer).ptz;
                             if (!ptz.isEmpty()) {
                                 ptz_ = ptz;
                                 ready();
                                 return;
                             }
                         }
                         client_.call(
                             client_.device(), OnvifMessages::getCapabilities(),
                             [this](const OnvifClient::Result& capabilities) {
                                 const QUrl ptz =
                                     capabilities.outcome == Outcome::answered
                                         ? OnvifMessages::fromCapabilities(capabilities.answer).ptz
                                         : QUrl();
                                 // The device service stands in for a PTZ service it
                                 // does not name.
                                 ptz_ = ptz.isEmpty() ? client_.device() : ptz;
                                 ready();
                             });
                     });
    });
}

PtzControl::~PtzControl() = default;

void PtzControl::shutDown()
{
    shuttingDown_ = true;
    setParent(nullptr);
    stop();
    if (stopsInFlight_ == 0)
        deleteLater();
}

void PtzControl::ready()
{
    if (pending_) {
        press(*pending_);
        pending_.reset();
    }
    if (shuttingDown_)
        return;
    requests_.other(*ptz_, OnvifMessages::getPresets(profile_),
                    [this](const OnvifClient::Result& r) {
                        if (r.outcome != Outcome::answered)
                            return;
                        presets_ = OnvifMessages::presets(r.answer);
                        Q_EMIT presetsChanged();
                    });
}

void PtzControl::press(Direction direction)
{
    if (shuttingDown_)
        return;
    if (!ptz_) {
        pending_ = direction;
        return;
    }
    held_ = direction;
    releasedEarly_ = false;
    sendMove();
    minimum_ = delays_(minimumMove, [this] {
        minimum_.reset();
        if (releasedEarly_) {
            releasedEarly_ = false;
            sendStop();
        }
    });
}

void PtzControl::release()
{
    pending_.reset();
    if (!held_)
        return;
    held_.reset();
    repeat_.reset();
    if (minimum_)
        releasedEarly_ = true;
    else
        sendStop();
}

void PtzControl::stop()
{
    pending_.reset();
    const bool wasMoving = moving();
    held_.reset();
    repeat_.reset();
    minimum_.reset();
    releasedEarly_ = false;
    if (wasMoving)
        sendStop();
}

void PtzControl::gotoPreset(const QString& token)
{
    if (!ptz_)
        return;
    requests_.other(*ptz_, OnvifMessages::gotoPreset(profile_, token),
                    [this](const OnvifClient::Result& result) {
                        if (result.outcome != Outcome::answered)
                            Q_EMIT refused();
                    });
}

void PtzControl::sendMove()
{
    if (!held_)
        return;
    double pan = 0, tilt = 0, zoom = 0;
    switch (*held_) {
    case Direction::panLeft:
        pan = -speed;
        break;
    case Direction::panRight:
        pan = speed;
        break;
    case Direction::tiltUp:
        tilt = speed;
        break;
    case Direction::tiltDown:
        tilt = -speed;
        break;
    case Direction::zoomIn:
        zoom = speed;
        break;
    case Direction::zoomOut:
        zoom = -speed;
        break;
    }
    requests_.move(*ptz_, OnvifMessages::continuousMove(profile_, pan, tilt, zoom),
                   [this](const OnvifClient::Result& result) {
                       if (result.outcome != Outcome::answered)
                           Q_EMIT refused();
                   });
    repeat_ = delays_(repeatEvery, [this] { sendMove(); });
}

void PtzControl::sendStop()
{
    if (!ptz_)
        return;
    ++stopsInFlight_;
    requests_.stop(*ptz_, OnvifMessages::stop(profile_), [this](const OnvifClient::Result&) {
        if (--stopsInFlight_ == 0 && shuttingDown_)
            deleteLater();
    });
}
