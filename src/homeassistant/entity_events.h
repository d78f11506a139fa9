#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace HomeAssistant {

// An entity that tells that something happened near a camera: a binary sensor of device class
// motion, occupancy, presence or vibration, or an event entity (a doorbell's button, among others).
struct AlertEntity
{
    QString id;          // "binary_sensor.front_door_motion", "event.front_door_doorbell"
    QString name;        // its friendly name, else its id
    QString deviceClass; // "motion", "doorbell", …; empty when it has none
    bool operator==(const AlertEntity&) const = default;
};

// What one event of a "subscribe_entities" subscription brought.
struct EntityUpdate
{
    QList<AlertEntity> alerts; // in the order the event names the entities
    // The subscription's first event: from now on missing() tells what the server lacks.
    bool snapshot = false;
    bool missingChanged = false;
};

// What Home Assistant says of the entities of one subscription, read from its events in the
// compressed form of "subscribe_entities": "a" {id: {"s", "a", …}} gives an entity's whole state
// (all of them in the subscription's first event, later an entity that was added), "c" {id: {"+":
// {"s", "a", …}, "-": {"a": [names]}}} what changed (a new state, attributes added or changed,
// attributes removed), "r" [ids] the entities removed. Only the first kind never alerts. A binary
// sensor alerts when its state turns "on" from anything else; an event entity when its state
// becomes a time stamp other than the last one it had (that one, as it comes back from
// "unavailable", is the old event again). Whatever an event holds, only the subscribed entities are
// looked at and nothing but well-formed parts counts.
//
// Pure; any thread (one at a time).
class EntityEvents
{
public:
    explicit EntityEvents(QStringList entities = {});

    // A new subscription for `entities`: its first event replaces everything known, and what it
    // lacks is missing. Until then the knowledge of the last subscription stands.
    void subscribe(QStringList entities);
    const QStringList& entities() const { return entities_; }

    // One event: the "event" object of a message {"id", "type": "event", "event": {…}}.
    EntityUpdate apply(const QJsonObject& event);

    // Whether a subscription's first event has come since subscribe().
    bool hasSnapshot() const { return !awaitingSnapshot_; }
    // The subscribed entities the server removed or does not know; none before the first event.
    QSet<QString> missing() const;
    // What the server said of an entity it knows.
    std::optional<AlertEntity> entity(const QString& id) const;

    // "2024-05-01T12:00:00.123+00:00": a date and time as an event entity's state holds them.
    static std::optional<QDateTime> timeStamp(const QString& state);

private:
    struct Known
    {
        QString state;
        QJsonObject attributes;
    };

    void add(const QString& id, const QJsonObject& compressed);
    bool change(const QString& id, const QJsonObject& diff);

    QStringList entities_;
    QSet<QString> subscribed_;
    // The entities the last first event was about: only they can be missing.
    QSet<QString> answered_;
    QHash<QString, Known> known_;
    // Each event entity's last time stamp, kept while it is unavailable or away.
    QHash<QString, QDateTime> lastStamps_;
    bool awaitingSnapshot_ = true;
    bool hadSnapshot_ = false;
};

} // namespace HomeAssistant
