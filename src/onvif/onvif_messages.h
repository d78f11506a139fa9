#pragma once

#include "onvif/soap_envelope.h"
#include "onvif/soap_xml.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

// The ONVIF operations Varno calls: the body each request carries and what each answer gives
// (the event service's in event_messages.h).
// The answers are the operation's response element (the first child of the SOAP Body). Plain
// functions; any thread.
namespace OnvifMessages {

// Device service.
BodyWriter getSystemDateAndTime();
BodyWriter getServices();
BodyWriter getCapabilities();
BodyWriter getDeviceInformation();
// Media service (ver10).
BodyWriter getProfiles();
BodyWriter getStreamUri(const QString& profile);
// PTZ service.
BodyWriter getPresets(const QString& profile);
BodyWriter gotoPreset(const QString& profile, const QString& preset);
// Speeds from -1 to 1 on the axes given; PT1S, so a lost Stop ends the move by itself.
BodyWriter continuousMove(const QString& profile, double pan, double tilt, double zoom);
BodyWriter stop(const QString& profile);

// The camera's UTC clock; none when the answer gives no whole UTC date and time.
std::optional<QDateTime> cameraTime(const XmlElement& answer);

// Where the device says its services are. From GetServices or GetCapabilities; empty when it names
// none.
struct ServiceAddresses
{
    QUrl media;
    QUrl ptz;
    QUrl events;
};
ServiceAddresses fromServices(const XmlElement& answer);
ServiceAddresses fromCapabilities(const XmlElement& answer);

// "Manufacturer Model" of GetDeviceInformation, without blanks at the ends.
QString deviceTitle(const XmlElement& answer);

struct Profile
{
    QString token;
    QSize resolution; // of its video encoder; empty when it has none
    bool ptz = false; // it has a PTZ configuration
};
QList<Profile> profiles(const XmlElement& answer);

// GetStreamUri's address; empty when there is none.
QString streamUri(const XmlElement& answer);

struct Preset
{
    QString token;
    QString name;
};
QList<Preset> presets(const XmlElement& answer);

} // namespace OnvifMessages
