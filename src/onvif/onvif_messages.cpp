#include "onvif/onvif_messages.h"

#include <QTimeZone>
#include <QXmlStreamWriter>

namespace {

using namespace SoapNamespace;

BodyWriter operation(const QString& ns, const QString& name,
                     std::function<void(QXmlStreamWriter&)> content = {})
{
    return [ns, name, content = std::move(content)](QXmlStreamWriter& writer) {
        writer.writeStartElement(ns, name);
        if (content)
            content(writer);
        writer.writeEndElement();
    };
}

void writeProfile(QXmlStreamWriter& writer, const QString& ns, const QString& profile)
{
    writer.writeTextElement(ns, QStringLiteral("ProfileToken"), profile);
}

QString number(double value)
{
    return QString::number(value, 'f', 2);
}

int intOf(const XmlElement* element, QStringView name)
{
    return element ? element->childText(name).toInt() : 0;
}

QUrl address(const QString& text)
{
    // Some devices list several addresses separated by blanks; the first is taken.
    return QUrl(text.split(u' ', Qt::SkipEmptyParts).value(0), QUrl::StrictMode);
}

} // namespace

namespace OnvifMessages {

BodyWriter getSystemDateAndTime()
{
    return operation(device, QStringLiteral("GetSystemDateAndTime"));
}

BodyWriter getServices()
{
    return operation(device, QStringLiteral("GetServices"), [](QXmlStreamWriter& writer) {
        writer.writeTextElement(device, QStringLiteral("IncludeCapability"),
                                QStringLiteral("false"));
    });
}

BodyWriter getCapabilities()
{
    return operation(device, QStringLiteral("GetCapabilities"), [](QXmlStreamWriter& writer) {
        writer.writeTextElement(device, QStringLiteral("Category"), QStringLiteral("All"));
    });
}

BodyWriter getDeviceInformation()
{
    return operation(device, QStringLiteral("GetDeviceInformation"));
}

BodyWriter getProfiles()
{
    return operation(media, QStringLiteral("GetProfiles"));
}

BodyWriter getStreamUri(const QString& profile)
{
    return operation(media, QStringLiteral("GetStreamUri"), [profile](QXmlStreamWriter& writer) {
        writer.writeStartElement(media, QStringLiteral("StreamSetup"));
        writer.writeTextElement(schema, QStringLiteral("Stream"), QStringLiteral("RTP-Unicast"));
        writer.writeStartElement(schema, QStringLiteral("Transport"));
        writer.writeTextElement(schema, QStringLiteral("Protocol"), QStringLiteral("RTSP"));
        writer.writeEndElement();
        writer.writeEndElement();
        writeProfile(writer, media, profile);
    });
}

BodyWriter getPresets(const QString& profile)
{
    return operation(ptz, QStringLiteral("GetPresets"),
                     [profile](QXmlStreamWriter& writer) { writeProfile(writer, ptz, profile); });
}

BodyWriter gotoPreset(const QString& profile, const QString& preset)
{
    return operation(ptz, QStringLiteral("GotoPreset"),
                     [profile, preset](QXmlStreamWriter& writer) {
                         writeProfile(writer, ptz, profile);
                         writer.writeTextElement(ptz, QStringLiteral("PresetToken"), preset);
                     });
}

BodyWriter continuousMove(const QString& profile, double pan, double tilt, double zoom)
{
    return operation(ptz, QStringLiteral("ContinuousMove"),
                     [profile, pan, tilt, zoom](QXmlStreamWriter& writer) {
                         writeProfile(writer, ptz, profile);
                         writer.writeStartElement(ptz, QStringLiteral("Velocity"));
                         if (pan != 0 || tilt != 0) {
                             writer.writeEmptyElement(schema, QStringLiteral("PanTilt"));
                             writer.writeAttribute(QStringLiteral("x"), number(pan));
                             writer.writeAttribute(QStringLiteral("y"), number(tilt));
                         }
                         if (zoom != 0) {
                             writer.writeEmptyElement(schema, QStringLiteral("Zoom"));
                             writer.writeAttribute(QStringLiteral("x"), number(zoom));
                         }
                         writer.writeEndElement();
                         writer.writeTextElement(ptz, QStringLiteral("Timeout"),
                                                 QStringLiteral("PT1S"));
                     });
}

BodyWriter stop(const QString& profile)
{
    return operation(ptz, QStringLiteral("Stop"), [profile](QXmlStreamWriter& writer) {
        writeProfile(writer, ptz, profile);
        writer.writeTextElement(ptz, QStringLiteral("PanTilt"), QStringLiteral("true"));
        writer.writeTextElement(ptz, QStringLiteral("Zoom"), QStringLiteral("true"));
    });
}

std::optional<QDateTime> cameraTime(const XmlElement& answer)
{
    const XmlElement* utc = answer.descendant(u"UTCDateTime");
    const XmlElement* date = utc ? utc->child(u"Date") : nullptr;
    const XmlElement* time = utc ? utc->child(u"Time") : nullptr;
    if (!date || !time)
        return std::nullopt;
    const QDateTime result(
        QDate(intOf(date, u"Year"), intOf(date, u"Month"), intOf(date, u"Day")),
        QTime(intOf(time, u"Hour"), intOf(time, u"Minute"), intOf(time, u"Second")), Qt::UTC);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

ServiceAddresses fromServices(const XmlElement& answer)
{
    ServiceAddresses found;
    for (const XmlElement* service : answer.descendants(u"Service")) {
        const QString ns = service->childText(u"Namespace");
        if (ns == media && found.media.isEmpty())
            found.media = address(service->childText(u"XAddr"));
        else if (ns == ptz && found.ptz.isEmpty())
            found.ptz = address(service->childText(u"XAddr"));
        else if (ns == events && found.events.isEmpty())
            found.events = address(service->childText(u"XAddr"));
    }
    return found;
}

ServiceAddresses fromCapabilities(const XmlElement& answer)
{
    ServiceAddresses found;
    if (const XmlElement* capabilities = answer.child(u"Capabilities")) {
        if (const XmlElement* m = capabilities->child(u"Media"))
            found.media = address(m->childText(u"XAddr"));
        if (const XmlElement* p = capabilities->child(u"PTZ"))
            found.ptz = address(p->childText(u"XAddr"));
        if (const XmlElement* e = capabilities->child(u"Events"))
            found.events = address(e->childText(u"XAddr"));
    }
    return found;
}

QString deviceTitle(const XmlElement& answer)
{
    return (answer.childText(u"Manufacturer") + u' ' + answer.childText(u"Model")).trimmed();
}

QList<Profile> profiles(const XmlElement& answer)
{
    QList<Profile> result;
    for (const XmlElement& element : answer.children) {
        if (element.name != u"Profiles")
            continue;
        Profile profile;
        profile.token = element.attribute(u"token");
        if (const XmlElement* resolution =
                element.path({u"VideoEncoderConfiguration", u"Resolution"}))
            profile.resolution = QSize(intOf(resolution, u"Width"), intOf(resolution, u"Height"));
        profile.ptz = element.child(u"PTZConfiguration") != nullptr;
        if (!profile.token.isEmpty())
            result.append(profile);
    }
    return result;
}

QString streamUri(const XmlElement& answer)
{
    const XmlElement* uri = answer.path({u"MediaUri", u"Uri"});
    return uri ? uri->text : QString();
}

QList<Preset> presets(const XmlElement& answer)
{
    QList<Preset> result;
    for (const XmlElement& element : answer.children) {
        if (element.name == u"Preset" && !element.attribute(u"token").isEmpty())
            result.append({element.attribute(u"token"), element.childText(u"Name")});
    }
    return result;
}

} // namespace OnvifMessages
