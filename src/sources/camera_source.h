#pragma once

#include "sources/source_kind.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>

// Canonical text of a camera id: upper-case 8-4-4-4-12 hexadecimal digits, no braces. It names the
// camera's token, its aspect preference and the selection.
QString canonicalUuid(const QUuid& id);
// The id written as 8-4-4-4-12 hexadecimal digits in any letter case, without braces; none for
// any other text.
std::optional<QUuid> uuidFromCanonicalText(QStringView text);

// Keys of a stored camera that this version does not know (a newer version wrote them), kept as
// they were read so that saving the list writes them back. Any two compare equal: this version
// never reads or changes them, so they never make a camera "changed" (a stream restarted, an edit
// seen) and a camera made here equals the same camera read from a newer version's list.
struct UnknownKeys
{
    QJsonObject json;
    bool operator==(const UnknownKeys&) const { return true; }
};

struct CameraList;

// Elements of a stored list that are no camera this version can read (a newer kind, a missing
// key), unchanged, with where each stood among the readable ones, so that writing the list puts
// each back at its place whatever was added, moved or deleted around it.
struct UnreadableCameras
{
    struct Element
    {
        QJsonValue json;
        qsizetype readableBefore = 0; // how many readable cameras came before it
    };
    QList<Element> elements;
    QList<QUuid> readOrder; // the readable cameras' ids, as read

    qsizetype size() const { return elements.size(); }
    bool isEmpty() const { return elements.isEmpty(); }
};

// What a camera added from its ONVIF device keeps of it: where to ask it again (its PTZ service,
// its clock) and which of its profiles the addresses are.
struct OnvifLink
{
    OnvifLink() = default;
    OnvifLink(QString device, QString profile, bool ptz, UnknownKeys asRead = {})
        : device(std::move(device)), profile(std::move(profile)), ptz(ptz),
          asRead(std::move(asRead))
    {
    }

    QString device;   // the device-service address
    QString profile;  // the chosen profile's token
    bool ptz = false; // that profile has a PTZ configuration
    // The object as it was read, keys of a newer version included; writing changes only the keys
    // above, so that it goes back as it came.
    UnknownKeys asRead;

    bool operator==(const OnvifLink&) const = default;
};

// When the camera tells the user that something happened (a desktop notification with its
// picture): which Home Assistant entities alert, whether its ONVIF motion does, and whether the
// popup opens on it as the alert comes.
struct CameraAlerts
{
    QStringList entities; // Home Assistant entity ids, in the order chosen
    bool onvif = false;   // the camera's own motion, from its ONVIF event service
    bool show = false;    // "Show the camera at once"
    // The object as it was read, keys of a newer version included (see OnvifLink::asRead).
    UnknownKeys asRead;

    // Whether anything alerts at all.
    bool any() const { return !entities.isEmpty() || onvif; }
    bool operator==(const CameraAlerts&) const = default;
};

// One camera the user has set up. A plain value: copy it freely, hand copies to any thread.
struct CameraSource
{
    QUuid id;
    QString name;
    SourceKind kind = SourceKind::mjpeg;
    QString url;                   // exactly as typed; for homeassistant the server's base address
    QString deviceID;              // for device: the capture device, empty for the system's default
    std::optional<QString> entity; // for homeassistant: the camera entity
    std::optional<bool> inGrid;    // absent: not decided yet, counts as not a member
    bool mirror = false;
    double interval = 2; // seconds between snapshot fetches
    QString gridURL;     // a smaller stream of the same camera for the grid, as typed; empty: none
    // The one certificate the user trusts for this camera although no authority vouches for it:
    // lower-case hex SHA-256 of its DER form.
    std::optional<QString> certificateSHA256;
    std::optional<OnvifLink> onvif; // for a camera added from its ONVIF device
    std::optional<CameraAlerts> alerts;
    UnknownKeys unknownKeys;

    bool operator==(const CameraSource&) const = default;

    // The ONVIF link while it still describes the camera: an ffmpeg camera whose address is on the
    // device's host. After the address moved to another host or the kind changed, the link is
    // kept (the user may go back) but never used: the address's password must not go to a device
    // it no longer belongs to.
    const OnvifLink* onvifInUse() const;

    // The Home Assistant entities that alert for this camera: its chosen ones, while it is a
    // Home Assistant camera.
    QStringList alertEntities() const;
    // Whether the camera's own motion alerts: chosen, and its ONVIF link in use.
    bool alertsOnOnvifMotion() const;

    // Whether grid tiles stream this camera from gridURL: its kind takes one and it is not blank.
    bool hasGridAddress() const;
    // The camera as a grid tile streams it: at its grid address when it has one, else unchanged.
    // A grid address is a camera of its own for secrets: on the main address's origin it takes
    // the main address's user name and password when it has none of its own; on another origin
    // it keeps only what is written in it, and none of the main address's certificate trust.
    CameraSource atGridAddress() const;
    // Whether the camera's token may go with the address a grid tile streams: there is no grid
    // address, or it is on the main address's origin.
    bool gridAddressTakesToken() const;

    // The camera's CameraPolicy with `token` (read from the keychain by the caller) decides both.
    QHash<QString, QString> headers(const std::optional<QString>& token) const;
    std::optional<QNetworkRequest> request(const std::optional<QString>& token) const;

    // The known keys, and the unknown ones as they were read.
    QJsonObject toJson() const;
    // None when a required key is missing, has the wrong type, or the kind is unknown.
    static std::optional<CameraSource> fromJson(const QJsonObject& object);

    // The stored form of a camera list: a compact UTF-8 JSON array of the cameras, each unreadable
    // element as it was read right after the readable camera it followed (the nearest earlier one
    // still in the list; at the start when none is). Empty when the list cannot be written as
    // JSON (an interval that is infinite or not a number).
    static QByteArray encodeList(const QList<CameraSource>& sources,
                                 const UnreadableCameras& unreadable = {});
    // Element by element: one this version cannot read is kept aside, its neighbours still read.
    // None only when the bytes are not a JSON array.
    static std::optional<CameraList> decodeList(const QByteArray& json);
};

// A stored camera list as this version reads it.
struct CameraList
{
    QList<CameraSource> sources;
    UnreadableCameras unreadable;
};

size_t qHash(const CameraSource& source, size_t seed = 0) noexcept;
