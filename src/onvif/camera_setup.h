#pragma once

#include "onvif/onvif_client.h"
#include "onvif/onvif_messages.h"
#include "sources/camera_source.h"

#include <QObject>

// Turns one ONVIF device into an ffmpeg camera: reads its clock, finds its media service
// (GetServices, else GetCapabilities), its profiles and their RTSP addresses. The camera streams
// the profile with the largest picture and shows the smallest in the grid (when the sizes differ).
// The user name and password are written into an address only when its host is the device's own: a
// device that names another host for its stream gets the address without them.
//
// GUI thread. Start it once; it ends with exactly one of its signals.
class OnvifCameraSetup : public QObject
{
    Q_OBJECT

public:
    // `name` is the device's name as discovery found it; empty asks the device (its manufacturer
    // and model), else "Camera".
    OnvifCameraSetup(const QUrl& device, const QString& user, const QString& password,
                     const QString& name, DelayFactory delays = realDelays(),
                     QObject* parent = nullptr);

    void start();

Q_SIGNALS:
    // A camera without id; `otherHost` when an address went without the password because its
    // host is not the device's.
    void finished(const CameraSource& camera, bool otherHost);
    // One of the dialog's sentences.
    void failed(const QString& message);

private:
    void fail(OnvifClient::Result::Outcome outcome);
    void askServices();
    void askCapabilities();
    void askName();
    void askProfiles();
    void askStreams();
    void complete();
    // The stream address with the user name and password written in when its host is the
    // device's.
    QString withCredentials(const QString& uri);

    OnvifClient client_;
    QString user_;
    QString password_;
    QString name_;
    QUrl media_;
    OnvifMessages::Profile main_;
    std::optional<OnvifMessages::Profile> grid_;
    QString mainUri_;
    QString gridUri_;
    bool otherHost_ = false;
};

// The device-service address a typed camera address means: a host or host:port means
// http://host[:port]/onvif/device_service; a full http(s) address stays as it is. None for
// anything else.
std::optional<QUrl> deviceAddressFromTyped(const QString& typed);

// The dialog's sentences for a failed setup.
QString onvifFailureText(OnvifClient::Result::Outcome outcome);
