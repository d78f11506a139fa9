#include "sources/camera_source.h"

#include "base/text_cleanup.h"
#include "net/camera_policy.h"
#include "net/camera_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kKind = QStringLiteral("kind");
const QString kUrl = QStringLiteral("url");
const QString kDeviceID = QStringLiteral("deviceID");
const QString kEntity = QStringLiteral("entity");
const QString kInGrid = QStringLiteral("inGrid");
const QString kMirror = QStringLiteral("mirror");
const QString kInterval = QStringLiteral("interval");
const QString kGridURL = QStringLiteral("gridURL");
const QString kCertificateSHA256 = QStringLiteral("certificateSHA256");
const QString kOnvif = QStringLiteral("onvif");
const QString kOnvifDevice = QStringLiteral("device");
const QString kOnvifProfile = QStringLiteral("profile");
const QString kOnvifPtz = QStringLiteral("ptz");
const QString kAlerts = QStringLiteral("alerts");
const QString kAlertsEntities = QStringLiteral("entities");
const QString kAlertsOnvif = QStringLiteral("onvif");
const QString kAlertsShow = QStringLiteral("show");

const QStringList knownKeys{kId,     kName,   kKind,     kUrl,     kDeviceID,          kEntity,
                            kInGrid, kMirror, kInterval, kGridURL, kCertificateSHA256, kOnvif,
                            kAlerts};

std::optional<QString> requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Missing or null is absent; any other type is an error, told apart by the outer optional.
template <typename T>
std::optional<std::optional<T>> optionalValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<T>{};
    if constexpr (std::is_same_v<T, bool>) {
        if (value.isBool())
            return std::optional<T>{value.toBool()};
    } else {
        if (value.isString())
            return std::optional<T>{value.toString()};
    }
    return std::nullopt;
}

QJsonObject onvifJson(const OnvifLink& link)
{
    QJsonObject object = link.asRead.json;
    object.insert(kOnvifDevice, link.device);
    if (!link.profile.isEmpty() || object.contains(kOnvifProfile))
        object.insert(kOnvifProfile, link.profile);
    // Written when set, or as it was read ("ptz": false stays).
    if (link.ptz || object.contains(kOnvifPtz))
        object.insert(kOnvifPtz, link.ptz);
    return object;
}

// None when missing, or when it is not the object this version writes: then the value stays among
// the unknown keys, unchanged, and the camera still reads.
std::optional<OnvifLink> onvifLink(const QJsonValue& value)
{
    const QJsonObject link = value.toObject();
    const QJsonValue device = link.value(kOnvifDevice);
    const QJsonValue profile = link.value(kOnvifProfile);
    const QJsonValue ptz = link.value(kOnvifPtz);
    if (!value.isObject() || !device.isString() || !(profile.isString() || profile.isUndefined()) ||
        !(ptz.isBool() || ptz.isUndefined()))
        return std::nullopt;
    return OnvifLink{device.toString(), profile.toString(), ptz.toBool(), UnknownKeys{link}};
}

QJsonObject alertsJson(const CameraAlerts& alerts)
{
    QJsonObject object = alerts.asRead.json;
    if (!alerts.entities.isEmpty() || object.contains(kAlertsEntities))
        object.insert(kAlertsEntities, QJsonArray::fromStringList(alerts.entities));
    // Written when set, or as they were read.
    if (alerts.onvif || object.contains(kAlertsOnvif))
        object.insert(kAlertsOnvif, alerts.onvif);
    if (alerts.show || object.contains(kAlertsShow))
        object.insert(kAlertsShow, alerts.show);
    return object;
}

// None when missing, or when it is not the object this version writes (see onvifLink).
std::optional<CameraAlerts> cameraAlerts(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue entities = object.value(kAlertsEntities);
    const QJsonValue onvif = object.value(kAlertsOnvif);
    const QJsonValue show = object.value(kAlertsShow);
    if (!value.isObject() || !(entities.isArray() || entities.isUndefined()) ||
        !(onvif.isBool() || onvif.isUndefined()) || !(show.isBool() || show.isUndefined()))
        return std::nullopt;
    CameraAlerts alerts;
    for (const QJsonValue entity : entities.toArray()) {
        if (!entity.isString())
            return std::nullopt;
        alerts.entities.append(entity.toString());
    }
    alerts.onvif = onvif.toBool();
    alerts.show = show.toBool();
    alerts.asRead.json = object;
    return alerts;
}

QString hostOf(const QString& address)
{
    return QUrl(trimmedBlanks(address), QUrl::StrictMode).host().toLower();
}

} // namespace

QString canonicalUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromCanonicalText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                     (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QHash<QString, QString> CameraSource::headers(const std::optional<QString>& token) const
{
    return CameraPolicy(id, url, token, certificateSHA256).headers();
}

std::optional<QNetworkRequest> CameraSource::request(const std::optional<QString>& token) const
{
    return CameraPolicy(id, url, token, certificateSHA256).request();
}

QStringList CameraSource::alertEntities() const
{
    return alerts && kind == SourceKind::homeassistant ? alerts->entities : QStringList();
}

bool CameraSource::alertsOnOnvifMotion() const
{
    return alerts && alerts->onvif && onvifInUse();
}

const OnvifLink* CameraSource::onvifInUse() const
{
    if (!onvif || kind != SourceKind::ffmpeg)
        return nullptr;
    const QString host = hostOf(url);
    return !host.isEmpty() && host == hostOf(onvif->device) ? &*onvif : nullptr;
}

bool CameraSource::hasGridAddress() const
{
    return takesGridAddress(kind) && !trimmedBlanks(gridURL).isEmpty();
}

CameraSource CameraSource::atGridAddress() const
{
    CameraSource streamed = *this;
    if (!hasGridAddress())
        return streamed;
    streamed.url = gridURL;
    if (!gridAddressTakesToken()) {
        streamed.certificateSHA256.reset();
        return streamed;
    }
    const QUrl main(trimmedBlanks(url), QUrl::StrictMode);
    QUrl grid(trimmedBlanks(gridURL), QUrl::StrictMode);
    if (grid.userInfo().isEmpty() && !main.userInfo().isEmpty()) {
        grid.setUserInfo(main.userInfo(QUrl::FullyEncoded), QUrl::StrictMode);
        streamed.url = grid.toString(QUrl::FullyEncoded);
    }
    return streamed;
}

bool CameraSource::gridAddressTakesToken() const
{
    if (!hasGridAddress())
        return true;
    const QUrl main(trimmedBlanks(url), QUrl::StrictMode);
    const QUrl grid(trimmedBlanks(gridURL), QUrl::StrictMode);
    return main.isValid() && grid.isValid() && isSameOrigin(main, grid);
}

QJsonObject CameraSource::toJson() const
{
    QJsonObject object = unknownKeys.json;
    object.insert(kId, canonicalUuid(id));
    object.insert(kName, name);
    object.insert(kKind, rawValue(kind));
    object.insert(kUrl, url);
    object.insert(kDeviceID, deviceID);
    object.insert(kMirror, mirror);
    object.insert(kInterval, interval);
    if (entity)
        object.insert(kEntity, *entity);
    if (inGrid)
        object.insert(kInGrid, *inGrid);
    // Left out when empty, so a list without grid addresses is written exactly as before.
    if (!gridURL.isEmpty())
        object.insert(kGridURL, gridURL);
    if (certificateSHA256)
        object.insert(kCertificateSHA256, *certificateSHA256);
    if (onvif)
        object.insert(kOnvif, onvifJson(*onvif));
    if (alerts)
        object.insert(kAlerts, alertsJson(*alerts));
    return object;
}

std::optional<CameraSource> CameraSource::fromJson(const QJsonObject& object)
{
    const auto idText = requiredString(object, kId);
    const auto name = requiredString(object, kName);
    const auto kindText = requiredString(object, kKind);
    const auto url = requiredString(object, kUrl);
    const auto deviceID = requiredString(object, kDeviceID);
    const auto entity = optionalValue<QString>(object, kEntity);
    const auto inGrid = optionalValue<bool>(object, kInGrid);
    const auto gridURL = optionalValue<QString>(object, kGridURL);
    const auto certificate = optionalValue<QString>(object, kCertificateSHA256);
    const QJsonValue mirror = object.value(kMirror);
    const QJsonValue interval = object.value(kInterval);
    if (!idText || !name || !kindText || !url || !deviceID || !entity || !inGrid || !gridURL ||
        !certificate || !mirror.isBool() || !interval.isDouble())
        return std::nullopt;

    const std::optional<QUuid> id = uuidFromCanonicalText(*idText);
    const std::optional<SourceKind> kind = sourceKindFromRawValue(*kindText);
    if (!id || !kind)
        return std::nullopt;

    CameraSource source;
    source.id = *id;
    source.name = *name;
    source.kind = *kind;
    source.url = *url;
    source.deviceID = *deviceID;
    source.entity = *entity;
    source.inGrid = *inGrid;
    source.mirror = mirror.toBool();
    source.interval = interval.toDouble();
    source.gridURL = gridURL->value_or(QString());
    source.certificateSHA256 = *certificate;
    source.onvif = onvifLink(object.value(kOnvif));
    source.unknownKeys.json = object;
    for (const QString& key : knownKeys)
        source.unknownKeys.json.remove(key);
    if (!source.onvif && object.contains(kOnvif))
        source.unknownKeys.json.insert(kOnvif, object.value(kOnvif));
    source.alerts = cameraAlerts(object.value(kAlerts));
    if (!source.alerts && object.contains(kAlerts))
        source.unknownKeys.json.insert(kAlerts, object.value(kAlerts));
    return source;
}

QByteArray CameraSource::encodeList(const QList<CameraSource>& sources,
                                    const UnreadableCameras& unreadable)
{
    // Where each camera as read is now, matched occurrence by occurrence (ids are unique, but a
    // list edited by hand may repeat one); -1 for one deleted since.
    QHash<QUuid, QList<qsizetype>> positions;
    for (qsizetype i = 0; i < sources.size(); ++i)
        positions[sources.at(i).id].append(i);
    QList<qsizetype> placeOfRead(unreadable.readOrder.size(), -1);
    QHash<QUuid, qsizetype> seen;
    for (qsizetype j = 0; j < unreadable.readOrder.size(); ++j) {
        const QUuid& id = unreadable.readOrder.at(j);
        const QList<qsizetype> places = positions.value(id);
        const qsizetype occurrence = seen[id]++;
        if (occurrence < places.size())
            placeOfRead[j] = places.at(occurrence);
    }
    // Each unreadable element follows the nearest readable camera before it that is still in the
    // list; -1 stands for the list's start.
    QHash<qsizetype, QList<QJsonValue>> after;
    for (const UnreadableCameras::Element& element : unreadable.elements) {
        qsizetype anchor = -1;
        for (qsizetype j = std::min(element.readableBefore, placeOfRead.size()) - 1; j >= 0; --j) {
            if (placeOfRead.at(j) >= 0) {
                anchor = placeOfRead.at(j);
                break;
            }
        }
        after[anchor].append(element.json);
    }

    QJsonArray array;
    for (const QJsonValue& element : after.value(-1))
        array.append(element);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const CameraSource& source = sources.at(i);
        // JSON has no infinity or NaN; Qt would quietly write null, which reads back as an error.
        if (!std::isfinite(source.interval))
            return {};
        array.append(source.toJson());
        for (const QJsonValue& element : after.value(i))
            array.append(element);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<CameraList> CameraSource::decodeList(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    CameraList list;
    list.sources.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<CameraSource> source;
        if (element.isObject())
            source = fromJson(element.toObject());
        if (source) {
            list.unreadable.readOrder.append(source->id);
            list.sources.append(std::move(*source));
        } else {
            list.unreadable.elements.append({element, list.sources.size()});
        }
    }
    return list;
}

size_t qHash(const CameraSource& source, size_t seed) noexcept
{
    const int inGrid = source.inGrid ? (*source.inGrid ? 2 : 1) : 0;
    return qHashMulti(seed, source.id, source.name, static_cast<int>(source.kind), source.url,
                      source.deviceID, source.entity.has_value(), source.entity.value_or(QString()),
                      inGrid, source.mirror, source.interval, source.gridURL,
                      source.certificateSHA256.value_or(QString()),
                      source.onvif ? source.onvif->device : QString());
}
