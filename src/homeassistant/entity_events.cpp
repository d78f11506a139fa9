#include "homeassistant/entity_events.h"

#include <QJsonArray>
#include <QJsonValue>

namespace HomeAssistant {

namespace {

bool isBinarySensor(const QString& id)
{
    return id.startsWith(QLatin1String("binary_sensor."));
}

bool isEvent(const QString& id)
{
    return id.startsWith(QLatin1String("event."));
}

} // namespace

EntityEvents::EntityEvents(QStringList entities)
{
    subscribe(std::move(entities));
}

void EntityEvents::subscribe(QStringList entities)
{
    entities_ = std::move(entities);
    subscribed_ = QSet<QString>(entities_.begin(), entities_.end());
    awaitingSnapshot_ = true;
}

QSet<QString> EntityEvents::missing() const
{
    QSet<QString> missing;
    if (!hadSnapshot_)
        return missing;
    for (const QString& id : entities_) {
        if (answered_.contains(id) && !known_.contains(id))
            missing.insert(id);
    }
    return missing;
}

std::optional<AlertEntity> EntityEvents::entity(const QString& id) const
{
    const auto found = known_.constFind(id);
    if (found == known_.cend() || !subscribed_.contains(id))
        return std::nullopt;
    const QJsonValue name = found->attributes.value(QLatin1String("friendly_name"));
    const QJsonValue deviceClass = found->attributes.value(QLatin1String("device_class"));
    return AlertEntity{
        id,
        name.isString() && !name.toString().isEmpty() ? name.toString() : id,
        deviceClass.isString() ? deviceClass.toString() : QString(),
    };
}

std::optional<QDateTime> EntityEvents::timeStamp(const QString& state)
{
    // A date alone parses as midnight: a time stamp has its time after the "T".
    if (state.size() < 16 || state.at(10) != u'T')
        return std::nullopt;
    QDateTime stamp = QDateTime::fromString(state, Qt::ISODateWithMs);
    if (!stamp.isValid())
        return std::nullopt;
    return stamp;
}

EntityUpdate EntityEvents::apply(const QJsonObject& event)
{
    EntityUpdate update;
    const QSet<QString> missingBefore = missing();

    if (awaitingSnapshot_) {
        // The whole present state of the new subscription: nothing of the last one stands.
        awaitingSnapshot_ = false;
        hadSnapshot_ = true;
        update.snapshot = true;
        answered_ = subscribed_;
        known_.clear();
        lastStamps_.removeIf([this](QHash<QString, QDateTime>::iterator entry) {
            return !subscribed_.contains(entry.key());
        });
    }

    const QJsonObject added = event.value(QLatin1String("a")).toObject();
    for (auto it = added.begin(); it != added.end(); ++it) {
        if (subscribed_.contains(it.key()) && it.value().isObject())
            add(it.key(), it.value().toObject());
    }

    const QJsonObject changed = event.value(QLatin1String("c")).toObject();
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        if (!subscribed_.contains(it.key()) || !it.value().isObject())
            continue;
        if (change(it.key(), it.value().toObject())) {
            if (auto alerting = entity(it.key()))
                update.alerts.append(*alerting);
        }
    }

    const QJsonArray removed = event.value(QLatin1String("r")).toArray();
    for (const QJsonValue& id : removed)
        known_.remove(id.toString());

    update.missingChanged = missing() != missingBefore;
    return update;
}

void EntityEvents::add(const QString& id, const QJsonObject& compressed)
{
    Known& known = known_[id];
    known.state = compressed.value(QLatin1String("s")).toString();
    known.attributes = compressed.value(QLatin1String("a")).toObject();
    if (isEvent(id)) {
        if (const auto stamp = timeStamp(known.state))
            lastStamps_.insert(id, *stamp);
    }
}

// Whether the change alerts.
bool EntityEvents::change(const QString& id, const QJsonObject& diff)
{
    // A change of an entity this subscription never saw has nothing to apply to.
    const auto found = known_.find(id);
    if (found == known_.end())
        return false;
    Known& known = *found;

    const QJsonObject additions = diff.value(QLatin1String("+")).toObject();
    const QJsonObject changedAttributes = additions.value(QLatin1String("a")).toObject();
    for (auto it = changedAttributes.begin(); it != changedAttributes.end(); ++it)
        known.attributes.insert(it.key(), it.value());
    const QJsonArray removedAttributes =
        diff.value(QLatin1String("-")).toObject().value(QLatin1String("a")).toArray();
    for (const QJsonValue& name : removedAttributes)
        known.attributes.remove(name.toString());

    // Home Assistant names the state only when it changed.
    const QJsonValue newState = additions.value(QLatin1String("s"));
    if (!newState.isString())
        return false;
    const QString previous = std::exchange(known.state, newState.toString());

    if (isBinarySensor(id))
        return known.state == QLatin1String("on") && previous != QLatin1String("on");
    if (isEvent(id)) {
        const auto stamp = timeStamp(known.state);
        if (!stamp)
            return false;
        const auto last = lastStamps_.constFind(id);
        const bool fresh = last == lastStamps_.cend() || *last != *stamp;
        lastStamps_.insert(id, *stamp);
        return fresh;
    }
    return false;
}

} // namespace HomeAssistant
