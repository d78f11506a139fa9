#include "homeassistant/entity_watch.h"

#include <QCollator>
#include <QCoreApplication>
#include <QJsonObject>

#include <algorithm>

namespace HomeAssistant {

namespace {

QString objectId(const QString& entity)
{
    const qsizetype dot = entity.indexOf(u'.');
    return dot < 0 ? QString() : entity.mid(dot + 1);
}

std::optional<AlertEntity> alertEntity(const QJsonObject& state)
{
    const QJsonValue id = state.value(QLatin1String("entity_id"));
    if (!id.isString())
        return std::nullopt;
    const QJsonObject attributes = state.value(QLatin1String("attributes")).toObject();
    const QJsonValue name = attributes.value(QLatin1String("friendly_name"));
    const QJsonValue deviceClass = attributes.value(QLatin1String("device_class"));
    AlertEntity entity{
        id.toString(),
        name.isString() && !name.toString().isEmpty() ? name.toString() : id.toString(),
        deviceClass.isString() ? deviceClass.toString() : QString(),
    };

    static const QStringList sensing{QStringLiteral("motion"), QStringLiteral("occupancy"),
                                     QStringLiteral("presence"), QStringLiteral("vibration")};
    if (entity.id.startsWith(QLatin1String("event.")))
        return entity;
    if (entity.id.startsWith(QLatin1String("binary_sensor.")) &&
        sensing.contains(entity.deviceClass))
        return entity;
    return std::nullopt;
}

} // namespace

QList<AlertEntity> alertEntities(const QJsonArray& states, const QString& cameraEntity)
{
    QList<AlertEntity> entities;
    for (const QJsonValue& value : states) {
        if (auto entity = alertEntity(value.toObject()))
            entities.append(std::move(*entity));
    }

    const QString camera = objectId(cameraEntity);
    const auto nearCamera = [&camera](const AlertEntity& entity) {
        return !camera.isEmpty() && objectId(entity.id).startsWith(camera);
    };
    QCollator collator; // the user's locale, as the camera list
    std::stable_sort(entities.begin(), entities.end(),
                     [&](const AlertEntity& a, const AlertEntity& b) {
                         const bool aNear = nearCamera(a);
                         if (aNear != nearCamera(b))
                             return aNear;
                         return collator.compare(a.name, b.name) < 0;
                     });
    return entities;
}

Pending alertEntities(const QUrl& base, const QString& token, const QString& cameraEntity,
                      Callback<QList<AlertEntity>> done, std::shared_ptr<CertificateTrust> trust)
{
    return states(
        base, token,
        [cameraEntity, done = std::move(done)](Result<QJsonArray> states) {
            if (!states.ok())
                done(states.error());
            else
                done(alertEntities(states.value(), cameraEntity));
        },
        std::move(trust));
}

QString alertText(const AlertEntity& entity)
{
    if (entity.id.startsWith(QLatin1String("event.")) &&
        entity.deviceClass == QLatin1String("doorbell"))
        //: Text of the desktop notification (under the camera's name) when a doorbell rings, also
        //: in the tray's "Last alert".
        return QCoreApplication::translate("Alerts", "Someone is at the door.");
    static const QStringList moving{QStringLiteral("motion"), QStringLiteral("occupancy"),
                                    QStringLiteral("presence")};
    if (moving.contains(entity.deviceClass))
        //: Text of the desktop notification (under the camera's name) when a sensor or the camera
        //: sees motion, also in the tray's "Last alert".
        return QCoreApplication::translate("Alerts", "Motion");
    return entity.name;
}

} // namespace HomeAssistant
