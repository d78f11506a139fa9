#pragma once

#include "base/delay.h"
#include "homeassistant/authenticated_socket.h"
#include "homeassistant/entity_events.h"
#include "homeassistant/home_assistant.h"

#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class CertificateTrust;

namespace HomeAssistant {

// The entities of a state list ("api/states") that can alert, those whose object id begins with
// the camera's own (camera.front_door: binary_sensor.front_door_motion, event.front_door_doorbell)
// first, each group sorted by name as the camera list is. Pure; any thread.
QList<AlertEntity> alertEntities(const QJsonArray& states, const QString& cameraEntity);

// The server's entities that can alert, as alertEntities orders them for `cameraEntity`.
Pending alertEntities(const QUrl& base, const QString& token, const QString& cameraEntity,
                      Callback<QList<AlertEntity>> done,
                      std::shared_ptr<CertificateTrust> trust = {});

// What a notification says happened: "Someone is at the door." for an event entity of device class
// doorbell, "Motion" for motion, occupancy and presence, else the entity's name. Pure.
QString alertText(const AlertEntity& entity);

// Listens to one Home Assistant server (one base address and token) for the entities that alert:
// one WebSocket, authenticated as the stream request does, one "subscribe_entities" command for
// exactly `entities` (the subscription Home Assistant's own frontend makes, open to any user who
// may read them). The first event ("a") holds the present states and never alerts; in later ones
// ("c") a binary sensor alerts when it turns "on" from anything else, an event entity on every new
// state that is a time stamp (not the one it had before it went unavailable, which is the old event
// restored); an entity removed ("r"), or one the server does not know, is missing
// (EntityEvents reads the events). New entities are subscribed on the same socket
// ("unsubscribe_events" for the old subscription); with no entities at all the watch holds no
// connection, since an empty list would subscribe to every entity of the server.
// A "ping" goes every pingInterval; no answer within pingTimeout counts as a lost connection. A
// lost or refused connection (a refused token, a refused subscription too) is tried again as
// streams are (backOffDelay: 2, 4, 8, 16, then 30 s), at once on retryNow(). Nothing but the token
// goes to the server, and only to it.
//
// GUI thread. Destroying the watch closes its socket (code 1001) and stops every wait.
class EntityWatch : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        DelayFactory delays = realDelays();
        std::chrono::milliseconds pingInterval{30000};
        std::chrono::milliseconds pingTimeout{10000};
        // How long the server may keep silent before the subscription stands (the greeting, the
        // answer to "auth", the first event).
        std::chrono::milliseconds handshakeTimeout{transferTimeout};
        std::shared_ptr<CertificateTrust> trust; // the server's; none: Qt's default checks
    };

    EntityWatch(QUrl base, QString token, QStringList entities, Options options,
                QObject* parent = nullptr);
    ~EntityWatch() override;

    // Subscribes again for these entities when they differ from the present ones.
    void setEntities(const QStringList& entities);
    QStringList entities() const;

    // A connection waiting for its next try connects now, its back-off from the start: the network
    // came back, or the computer woke.
    void retryNow();

    // Whether the subscription stands (the "a" event has come).
    bool isListening() const;
    // Why it cannot listen now ("Home Assistant refused the token.", the network's failure text);
    // none while it listens or is connecting for the first time.
    std::optional<QString> failure() const;
    // The entities of `entities()` that the server removed or does not know.
    QSet<QString> missingEntities() const;
    // What the server said of an entity it knows (its name and device class), for alertText.
    std::optional<AlertEntity> entity(const QString& id) const;

Q_SIGNALS:
    // Something happened: `entity` is what the server last said of it.
    void alerted(const HomeAssistant::AlertEntity& entity);
    // isListening, failure or missingEntities changed.
    void stateChanged();

private:
    // What stateChanged tells about.
    struct Shown
    {
        bool listening;
        std::optional<QString> failure;
        QSet<QString> missing;
        bool operator==(const Shown&) const = default;
    };

    void connectNow();
    void subscribe();
    void received(const QJsonObject& message);
    void sendPing();
    void lose(const QString& why);
    void dropConnection();
    Shown shown() const;
    void reportChange(const Shown& before);

    QUrl base_;
    QString token_;
    Options options_;
    EntityEvents events_;
    // Owned (a child); deleted later, since it may be dropped inside its own report.
    detail::AuthenticatedSocket* connection_ = nullptr;
    int nextId_ = 1;
    int subscriptionId_ = 0; // 0: none asked for on this connection
    int pingId_ = 0;         // the ping awaiting its pong; 0: none
    QTimer pingInterval_;
    QTimer pongTimeout_;
    std::unique_ptr<PendingDelay> retry_;
    int failures_ = 0;
    bool listening_ = false;
    std::optional<QString> failure_;
};

} // namespace HomeAssistant
