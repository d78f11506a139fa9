#include "homeassistant/entity_watch.h"
#include "net/transfer_error.h"
#include "support/fake_home_assistant.h"
#include "support/manual_delays.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace HomeAssistant;
using namespace std::chrono_literals;

namespace {

// A change the server makes to one entity while the watch listens.
struct Change
{
    QString entity;
    QString state;
    QJsonObject attributes;
};

const QString motion = "binary_sensor.front_door_motion";
const QString doorbell = "event.front_door_doorbell";
// Turned on at the end of a test: once its alert is in, every change before it has been read.
const QString marker = "binary_sensor.marker";

QJsonObject attributes(const QString& name, const QString& deviceClass)
{
    QJsonObject attributes;
    if (!name.isEmpty())
        attributes.insert("friendly_name", name);
    if (!deviceClass.isEmpty())
        attributes.insert("device_class", deviceClass);
    return attributes;
}

QJsonObject state(const QString& id, const QString& value, const QJsonObject& attributes = {})
{
    return {{"entity_id", id}, {"state", value}, {"attributes", attributes}};
}

QJsonObject motionAttributes(const QString& name = "Front door motion")
{
    return attributes(name, "motion");
}

QJsonObject doorbellAttributes()
{
    QJsonObject doorbell = attributes("Front door bell", "doorbell");
    doorbell.insert("event_types", QJsonArray{"ring"});
    doorbell.insert("event_type", "ring");
    return doorbell;
}

QList<AlertEntity> alertsOf(const QSignalSpy& spy)
{
    QList<AlertEntity> alerts;
    for (const QList<QVariant>& arguments : spy)
        alerts.append(arguments.at(0).value<AlertEntity>());
    return alerts;
}

QList<QJsonObject> sentOfType(const FakeHomeAssistant& fake, const QString& type)
{
    QList<QJsonObject> sent;
    for (const QJsonObject& object : fake.webSocketObjects()) {
        if (object.value("type") == type)
            sent.append(object);
    }
    return sent;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestEntityWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void alertsFollowChanges_data();
    void alertsFollowChanges();
    void eventsServersShouldNotSend_data();
    void eventsServersShouldNotSend();
    void removedAndUnknownEntitiesAreMissing();
    void droppedSocketIsReconnected();
    void unansweredPingIsALostConnection();
    void stalledServerIsALostConnection_data();
    void stalledServerIsALostConnection();
    void refusedTokenWaitsAndRetries();
    void refusedSubscriptionGivesTheServersMessage();
    void setEntitiesSubscribesAgain();

    void alertEntitiesFilteredAndOrdered_data();
    void alertEntitiesFilteredAndOrdered();
    void alertEntitiesFromTheServer();
    void alertTexts_data();
    void alertTexts();

private:
    std::unique_ptr<EntityWatch> makeWatch(const QStringList& entities,
                                           QString token = "test-token",
                                           EntityWatch::Options options = {});

    std::unique_ptr<FakeHomeAssistant> fake_;
    std::unique_ptr<ManualDelays> delays_;
};

void TestEntityWatch::init()
{
    QTest::failOnWarning(QRegularExpression(".*"));
    qRegisterMetaType<AlertEntity>();
    fake_ = std::make_unique<FakeHomeAssistant>();
    QVERIFY(fake_->listen());
    delays_ = std::make_unique<ManualDelays>();
}

void TestEntityWatch::cleanup()
{
    fake_.reset();
    delays_.reset();
}

std::unique_ptr<EntityWatch> TestEntityWatch::makeWatch(const QStringList& entities, QString token,
                                                        EntityWatch::Options options)
{
    options.delays = delays_->factory();
    return std::make_unique<EntityWatch>(fake_->baseURL(), token, entities, options);
}

void TestEntityWatch::alertsFollowChanges_data()
{
    QTest::addColumn<QJsonArray>("states");
    QTest::addColumn<QList<Change>>("changes");
    QTest::addColumn<QList<AlertEntity>>("expected");

    const AlertEntity motionAlert{motion, "Front door motion", "motion"};
    const AlertEntity doorbellAlert{doorbell, "Front door bell", "doorbell"};
    const QJsonObject sensor = motionAttributes();
    const QJsonObject bell = doorbellAttributes();
    const QString stamp1 = "2024-05-01T12:00:00.123+00:00";
    const QString stamp2 = "2024-05-01T12:00:07.500+00:00";
    const QString stamp3 = "2024-05-01T13:30:00.001+00:00";

    QTest::newRow("present states never alert")
        << QJsonArray{state(motion, "on", sensor), state(doorbell, stamp1, bell)} << QList<Change>{}
        << QList<AlertEntity>{};
    QTest::newRow("turning on alerts once, staying on does not")
        << QJsonArray{state(motion, "off", sensor)}
        << QList<Change>{{motion, "on", sensor},
                         {motion, "on", motionAttributes("Front door motion")},
                         {motion, "on",
                          QJsonObject{{"friendly_name", "Front door motion"},
                                      {"device_class", "motion"},
                                      {"last_seen", 3}}}}
        << QList<AlertEntity>{motionAlert};
    QTest::newRow("off and on again alerts again")
        << QJsonArray{state(motion, "off", sensor)}
        << QList<Change>{{motion, "on", sensor}, {motion, "off", sensor}, {motion, "on", sensor}}
        << QList<AlertEntity>{motionAlert, motionAlert};
    QTest::newRow("on from unavailable")
        << QJsonArray{state(motion, "unavailable", sensor)} << QList<Change>{{motion, "on", sensor}}
        << QList<AlertEntity>{motionAlert};
    QTest::newRow("renamed with the change that alerts")
        << QJsonArray{state(motion, "off", sensor)}
        << QList<Change>{{motion, "on", motionAttributes("Porch motion")}}
        << QList<AlertEntity>{{motion, "Porch motion", "motion"}};
    QTest::newRow("name removed: the id stands for it")
        << QJsonArray{state(motion, "off", sensor)}
        << QList<Change>{{motion, "off", attributes("", "motion")},
                         {motion, "on", attributes("", "motion")}}
        << QList<AlertEntity>{{motion, motion, "motion"}};
    QTest::newRow("every new time stamp, never unavailable or unknown")
        << QJsonArray{state(doorbell, stamp1, bell)}
        << QList<Change>{{doorbell, stamp2, bell},
                         {doorbell, "unavailable", bell},
                         {doorbell, "unknown", bell},
                         {doorbell, stamp3, bell}}
        << QList<AlertEntity>{doorbellAlert, doorbellAlert};
    // An integration that reloads restores the entity's last event.
    QTest::newRow("the old time stamp back from unavailable")
        << QJsonArray{state(doorbell, stamp1, bell)}
        << QList<Change>{{doorbell, "unavailable", bell}, {doorbell, stamp1, bell}}
        << QList<AlertEntity>{};
    QTest::newRow("an entity added later, then turned on")
        << QJsonArray{} << QList<Change>{{motion, "off", sensor}, {motion, "on", sensor}}
        << QList<AlertEntity>{motionAlert};
}

void TestEntityWatch::alertsFollowChanges()
{
    QFETCH(QJsonArray, states);
    QFETCH(QList<Change>, changes);
    QFETCH(QList<AlertEntity>, expected);
    states.append(state(marker, "off", motionAttributes("Marker")));
    fake_->setStates(states);

    const auto watch = makeWatch({motion, doorbell, marker});
    QSignalSpy alerts(watch.get(), &EntityWatch::alerted);
    QTRY_VERIFY(watch->isListening());
    QVERIFY(!watch->failure());
    for (const Change& change : changes)
        fake_->setEntityState(change.entity, change.state, change.attributes);
    fake_->setEntityState(marker, "on", motionAttributes("Marker"));

    QTRY_COMPARE(alerts.size(), expected.size() + 1);
    QList<AlertEntity> alerted = alertsOf(alerts);
    QCOMPARE(alerted.takeLast().id, marker);
    QCOMPARE(alerted, expected);
    QCOMPARE(fake_->webSocketConnections(), 1);
    QCOMPARE(delays_->requested(), QList<std::chrono::milliseconds>{});
}

// The reading of events alone, with what a server in trouble, or another one, may send.
void TestEntityWatch::eventsServersShouldNotSend_data()
{
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<QStringList>("missing");

    const QByteArray present =
        R"({"a":{"binary_sensor.front_door_motion":{"s":"off","a":{}},)"
        R"("event.front_door_doorbell":{"s":"2024-05-01T12:00:00.123+00:00","a":{}}}})";
    QTest::newRow("a state repeated while on")
        << QList<QByteArray>{present,
                             R"({"c":{"binary_sensor.front_door_motion":{"+":{"s":"on"}}}})",
                             R"({"c":{"binary_sensor.front_door_motion":{"+":{"s":"on"}}}})"}
        << QStringList{motion} << QStringList{};
    QTest::newRow("the same moment in another zone is the same event")
        << QList<
               QByteArray>{present,
                           R"({"c":{"event.front_door_doorbell":{"+":{"s":"2024-05-01T14:00:00.123+02:00"}}}})",
                           R"({"c":{"event.front_door_doorbell":{"+":{"s":"2024-05-01T12:00:01Z"}}}})"}
        << QStringList{doorbell} << QStringList{};
    QTest::newRow("states that are no time stamps")
        << QList<
               QByteArray>{present,
                           R"({"c":{"event.front_door_doorbell":{"+":{"s":"2024-05-02"}}}})",
                           R"({"c":{"event.front_door_doorbell":{"+":{"s":"2024-13-01T12:00:00Z"}}}})",
                           R"({"c":{"event.front_door_doorbell":{"+":{"s":"on"}}}})"}
        << QStringList{} << QStringList{};
    QTest::newRow("a change first, of an entity never seen")
        << QList<QByteArray>{R"({"c":{"binary_sensor.front_door_motion":{"+":{"s":"on"}}}})",
                             R"({"c":{"binary_sensor.front_door_motion":{"+":{"s":"off"}}}})"}
        << QStringList{} << QStringList{motion, doorbell};
    QTest::newRow("malformed parts")
        << QList<QByteArray>{present,
                             R"({"a":["x"],"c":{"binary_sensor.front_door_motion":"on"},"r":"x"})",
                             R"({"c":{"binary_sensor.front_door_motion":{"+":[],"-":{"a":5}}}})",
                             R"({"c":{"binary_sensor.front_door_motion":{"+":{"s":1}}}})",
                             R"({"r":[7,null,"binary_sensor.other"]})"}
        << QStringList{} << QStringList{};
    QTest::newRow("entities not asked for")
        << QList<QByteArray>{R"({"a":{"binary_sensor.hall":{"s":"off","a":{}}}})",
                             R"({"c":{"binary_sensor.hall":{"+":{"s":"on"}}}})"}
        << QStringList{} << QStringList{motion, doorbell};
    QTest::newRow("removed and changed in one event")
        << QList<QByteArray>{present,
                             R"({"c":{"binary_sensor.front_door_motion":{"+":{"s":"on"}}},)"
                             R"("r":["binary_sensor.front_door_motion"]})"}
        << QStringList{motion} << QStringList{motion};
}

void TestEntityWatch::eventsServersShouldNotSend()
{
    QFETCH(QList<QByteArray>, events);
    QFETCH(QStringList, alerts);
    QFETCH(QStringList, missing);
    EntityEvents reader({motion, doorbell});
    QStringList alerted;
    for (const QByteArray& event : events) {
        for (const AlertEntity& entity :
             reader.apply(QJsonDocument::fromJson(event).object()).alerts)
            alerted.append(entity.id);
    }
    QCOMPARE(alerted, alerts);
    QCOMPARE(reader.missing(), QSet<QString>(missing.begin(), missing.end()));
}

void TestEntityWatch::removedAndUnknownEntitiesAreMissing()
{
    const QString gone = "binary_sensor.never_there";
    fake_->setStates({state(motion, "off", motionAttributes()), state(doorbell, "unknown")});
    const auto watch = makeWatch({motion, doorbell, gone});
    QSignalSpy changed(watch.get(), &EntityWatch::stateChanged);
    QTRY_VERIFY(watch->isListening());
    QCOMPARE(watch->missingEntities(), QSet<QString>{gone});
    QCOMPARE(watch->entity(motion).value_or(AlertEntity()),
             (AlertEntity{motion, "Front door motion", "motion"}));
    QCOMPARE(watch->entity(doorbell).value_or(AlertEntity()),
             (AlertEntity{doorbell, doorbell, ""}));
    QVERIFY(!watch->entity(gone));

    changed.clear();
    fake_->removeEntity(motion);
    QTRY_COMPARE(watch->missingEntities(), (QSet<QString>{gone, motion}));
    QCOMPARE(changed.size(), 1);
    QVERIFY(!watch->entity(motion));

    // Back as a new entity: known again, and its present state does not alert.
    QSignalSpy alerts(watch.get(), &EntityWatch::alerted);
    fake_->setEntityState(motion, "on", motionAttributes("Back again"));
    QTRY_COMPARE(watch->missingEntities(), QSet<QString>{gone});
    QCOMPARE(watch->entity(motion).value_or(AlertEntity()).name, QString("Back again"));
    fake_->setEntityState(gone, "on", motionAttributes("Garden motion"));
    QTRY_VERIFY(watch->missingEntities().isEmpty());
    QCOMPARE(alerts.size(), 0);
    QVERIFY(watch->isListening());
}

void TestEntityWatch::droppedSocketIsReconnected()
{
    fake_->setStates({state(motion, "off", motionAttributes())});
    const auto watch = makeWatch({motion});
    QSignalSpy alerts(watch.get(), &EntityWatch::alerted);
    QTRY_VERIFY(watch->isListening());

    fake_->dropWebSockets();
    QTRY_VERIFY(!watch->isListening());
    QVERIFY(!watch->failure().value_or(QString()).isEmpty());
    QCOMPARE(delays_->requested(), QList<std::chrono::milliseconds>{2s});
    QCOMPARE(watch->missingEntities(), QSet<QString>{});

    // What happened while nobody listened is the present state, no alert.
    fake_->setEntityState(motion, "on", motionAttributes());
    QVERIFY(delays_->fireNext());
    QTRY_VERIFY(watch->isListening());
    QVERIFY(!watch->failure());
    QCOMPARE(fake_->webSocketConnections(), 2);
    QCOMPARE(fake_->subscriptionCount(), 1);

    fake_->setEntityState(motion, "off", motionAttributes());
    fake_->setEntityState(motion, "on", motionAttributes());
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alertsOf(alerts).first().id, motion);
    QCOMPARE(delays_->requested(), QList<std::chrono::milliseconds>{2s});
}

void TestEntityWatch::unansweredPingIsALostConnection()
{
    fake_->setStates({state(motion, "off", motionAttributes())});
    fake_->setIgnored("ping");
    EntityWatch::Options options;
    options.pingInterval = 20ms;
    options.pingTimeout = 300ms;
    const auto watch = makeWatch({motion}, "test-token", options);
    QList<bool> listening;
    connect(watch.get(), &EntityWatch::stateChanged, this,
            [&] { listening.append(watch->isListening()); });
    QTRY_COMPARE(listening, (QList<bool>{true, false}));
    QCOMPARE(watch->failure().value_or(QString()), ::timedOutDescription());
    QCOMPARE(sentOfType(*fake_, "ping").size(), 1); // one at a time, never a second unanswered
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
    QCOMPARE(delays_->requested(), QList<std::chrono::milliseconds>{2s});

    // A server that answers keeps the connection however long it is quiet.
    fake_->setIgnored("");
    QVERIFY(delays_->fireNext());
    QTRY_VERIFY(watch->isListening());
    QTRY_VERIFY(sentOfType(*fake_, "ping").size() >= 6);
    QVERIFY(watch->isListening());
    QCOMPARE(fake_->webSocketConnections(), 2);
    QCOMPARE(delays_->requested(), QList<std::chrono::milliseconds>{2s});
}

void TestEntityWatch::stalledServerIsALostConnection_data()
{
    QTest::addColumn<QString>("unanswered");
    QTest::newRow("authentication") << "auth";
    QTest::newRow("subscription") << "subscribe_entities";
}

void TestEntityWatch::stalledServerIsALostConnection()
{
    QFETCH(QString, unanswered);
    fake_->setIgnored(unanswered);
    EntityWatch::Options options;
    options.handshakeTimeout = 100ms;
    const auto watch = makeWatch({motion}, "test-token", options);
    QTRY_COMPARE(watch->failure().value_or(QString()), ::timedOutDescription());
    QVERIFY(!watch->isListening());
    QCOMPARE(delays_->requested(), QList<std::chrono::milliseconds>{2s});
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});

    fake_->setIgnored("");
    QVERIFY(delays_->fireNext());
    QTRY_VERIFY(watch->isListening());
    QVERIFY(!watch->failure());
}

void TestEntityWatch::refusedTokenWaitsAndRetries()
{
    const auto watch = makeWatch({motion}, "wrong");
    QSignalSpy changed(watch.get(), &EntityWatch::stateChanged);
    QTRY_COMPARE(watch->failure().value_or(QString()),
                 QString("Home Assistant refused the token."));
    QVERIFY(!watch->isListening());
    QCOMPARE(changed.size(), 1);
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
    QCOMPARE(sentOfType(*fake_, "subscribe_entities").size(), 0);

    QVERIFY(delays_->fireNext());
    QTRY_COMPARE(delays_->requested(), (QList<std::chrono::milliseconds>{2s, 4s}));
    QCOMPARE(watch->failure().value_or(QString()), QString("Home Assistant refused the token."));
    QCOMPARE(fake_->webSocketConnections(), 2);

    // The network came back: at once, and the next wait is the first again.
    watch->retryNow();
    QTRY_COMPARE(delays_->requested(), (QList<std::chrono::milliseconds>{2s, 4s, 2s}));
    QCOMPARE(fake_->webSocketConnections(), 3);
    QCOMPARE(delays_->pending(), 1);
}

void TestEntityWatch::refusedSubscriptionGivesTheServersMessage()
{
    fake_->setSubscriptionError("Unknown command.");
    const auto watch = makeWatch({motion});
    QTRY_COMPARE(watch->failure().value_or(QString()), QString("Unknown command."));
    QVERIFY(!watch->isListening());
    QCOMPARE(delays_->requested(), QList<std::chrono::milliseconds>{2s});
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
}

void TestEntityWatch::setEntitiesSubscribesAgain()
{
    const QString stamp = "2024-05-01T12:00:00.123+00:00";
    fake_->setStates(
        {state(motion, "off", motionAttributes()), state(doorbell, stamp, doorbellAttributes())});
    auto watch = makeWatch({motion});
    QSignalSpy alerts(watch.get(), &EntityWatch::alerted);
    QTRY_VERIFY(watch->isListening());

    watch->setEntities({doorbell, motion});
    QCOMPARE(watch->entities(), (QStringList{doorbell, motion}));
    QTRY_VERIFY(watch->isListening());
    QCOMPARE(watch->entity(doorbell).value_or(AlertEntity()).deviceClass, QString("doorbell"));
    const QList<QJsonObject> subscriptions = sentOfType(*fake_, "subscribe_entities");
    QCOMPARE(subscriptions.size(), 2);
    QCOMPARE(subscriptions.at(0).value("entity_ids"), QJsonArray{motion});
    QCOMPARE(subscriptions.at(1).value("entity_ids"), (QJsonArray{doorbell, motion}));
    const QJsonObject unsubscription{
        {"id", 2}, {"type", "unsubscribe_events"}, {"subscription", 1}};
    QCOMPARE(sentOfType(*fake_, "unsubscribe_events"), QList<QJsonObject>{unsubscription});
    QCOMPARE(subscriptions.at(1).value("id"), QJsonValue(3));
    QCOMPARE(fake_->subscriptionCount(), 1);
    QCOMPARE(fake_->webSocketConnections(), 1);

    fake_->setEntityState(doorbell, "2024-05-01T12:05:00.000+00:00", doorbellAttributes());
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alertsOf(alerts).first().id, doorbell);

    // The same entities in another order: nothing to do.
    watch->setEntities({motion, doorbell});
    QCOMPARE(sentOfType(*fake_, "subscribe_entities").size(), 2);

    // None at all: no connection, since an empty list would ask for every entity.
    watch->setEntities({});
    QTRY_COMPARE(fake_->openWebSockets(), 0);
    QCOMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
    QVERIFY(!watch->isListening());
    QVERIFY(!watch->failure());
    QCOMPARE(delays_->pending(), 0);

    watch->setEntities({motion});
    QTRY_VERIFY(watch->isListening());
    QCOMPARE(fake_->webSocketConnections(), 2);
    QCOMPARE(sentOfType(*fake_, "subscribe_entities").last().value("entity_ids"),
             QJsonArray{motion});

    watch.reset();
    QTRY_COMPARE(fake_->closeCodes(),
                 QList<QWebSocketProtocol::CloseCode>(2, QWebSocketProtocol::CloseCodeGoingAway));
}

void TestEntityWatch::alertEntitiesFilteredAndOrdered_data()
{
    QTest::addColumn<QJsonArray>("states");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QList<AlertEntity>>("expected");

    QTest::newRow("the camera's own first, each group by name")
        << QJsonArray{state("binary_sensor.garden_motion", "off", attributes("Garten", "motion")),
                      state("event.garage_button", "unknown",
                            attributes("Äußerer Knopf", "button")),
                      state("event.front_door_doorbell", "unknown",
                            attributes("Klingel", "doorbell")),
                      state("binary_sensor.front_door_motion", "off",
                            attributes("Haustür Bewegung", "motion"))}
        << "camera.front_door"
        << QList<AlertEntity>{{"binary_sensor.front_door_motion", "Haustür Bewegung", "motion"},
                              {"event.front_door_doorbell", "Klingel", "doorbell"},
                              {"event.garage_button", "Äußerer Knopf", "button"},
                              {"binary_sensor.garden_motion", "Garten", "motion"}};
    QTest::newRow("binary sensors that sense someone, every event entity")
        << QJsonArray{state("binary_sensor.a", "off", attributes("A", "door")),
                      state("binary_sensor.b", "off", attributes("B", "")),
                      state("binary_sensor.c", "off", attributes("C", "vibration")),
                      state("binary_sensor.d", "off", attributes("D", "occupancy")),
                      state("binary_sensor.e", "off", attributes("E", "presence")),
                      state("sensor.f", "off", attributes("F", "motion")),
                      state("light.g", "off", attributes("G", "")),
                      state("event.h", "unknown", attributes("H", ""))}
        << "camera.x"
        << QList<AlertEntity>{{"binary_sensor.c", "C", "vibration"},
                              {"binary_sensor.d", "D", "occupancy"},
                              {"binary_sensor.e", "E", "presence"},
                              {"event.h", "H", ""}};
    QTest::newRow("locale order, not code points")
        << QJsonArray{state("event.z", "unknown", attributes("Zufahrt", "")),
                      state("event.u", "unknown", attributes("Übergang", "")),
                      state("event.a", "unknown", attributes("apfelbaum", ""))}
        << ""
        << QList<AlertEntity>{{"event.a", "apfelbaum", ""},
                              {"event.u", "Übergang", ""},
                              {"event.z", "Zufahrt", ""}};
    QTest::newRow("no name: the id; equal names keep the server's order")
        << QJsonArray{state("event.porch_2", "unknown", attributes("Porch", "")),
                      state("event.porch_1", "unknown", attributes("Porch", "")),
                      state("event.b_nameless", "unknown")}
        << "camera.porch"
        << QList<AlertEntity>{{"event.porch_2", "Porch", ""},
                              {"event.porch_1", "Porch", ""},
                              {"event.b_nameless", "event.b_nameless", ""}};
    QTest::newRow("odd entries")
        << QJsonArray{"event.text",
                      QJsonObject{{"entity_id", 5}},
                      QJsonObject{{"state", "on"}},
                      state("binary_sensor.m", "on",
                            QJsonObject{{"device_class", 1}, {"friendly_name", "M"}}),
                      state("event.n", "unknown",
                            QJsonObject{{"device_class", QJsonArray{}}, {"friendly_name", 2}}),
                      QJsonObject{{"entity_id", "event.o"}, {"attributes", "none"}}}
        << "camera.n" << QList<AlertEntity>{{"event.n", "event.n", ""}, {"event.o", "event.o", ""}};
}

void TestEntityWatch::alertEntitiesFilteredAndOrdered()
{
    QFETCH(QJsonArray, states);
    QFETCH(QString, camera);
    QFETCH(QList<AlertEntity>, expected);
    QCOMPARE(alertEntities(states, camera), expected);
}

void TestEntityWatch::alertEntitiesFromTheServer()
{
    const QJsonArray states{
        state("binary_sensor.yard_motion", "off", attributes("Hof", "motion")),
        state("camera.porch", "idle", attributes("Porch", "")),
        state("event.porch_doorbell", "unknown", attributes("Klingel", "doorbell"))};
    fake_->setStates(states);
    std::optional<Result<QList<AlertEntity>>> result;
    Pending pending = alertEntities(fake_->baseURL(), "test-token", "camera.porch",
                                    [&](Result<QList<AlertEntity>> r) { result.emplace(r); });
    QTRY_VERIFY(result);
    QVERIFY(result->ok());
    QCOMPARE(result->value(), alertEntities(states, "camera.porch"));
    QCOMPARE(result->value().first().id, QString("event.porch_doorbell"));
    QCOMPARE(fake_->httpRequests().last().target, QByteArray("/api/states"));

    result.reset();
    pending = alertEntities(fake_->baseURL(), "wrong", "camera.porch",
                            [&](Result<QList<AlertEntity>> r) { result.emplace(r); });
    QTRY_VERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(),
             QString("Not authorized (HTTP 401). A token or username/password is needed."));
}

void TestEntityWatch::alertTexts_data()
{
    QTest::addColumn<AlertEntity>("entity");
    QTest::addColumn<QString>("expected");

    QTest::newRow("doorbell") << AlertEntity{"event.front_doorbell", "Klingel", "doorbell"}
                              << "Someone is at the door.";
    QTest::newRow("motion") << AlertEntity{"binary_sensor.yard", "Hof", "motion"} << "Motion";
    QTest::newRow("occupancy") << AlertEntity{"binary_sensor.room", "Raum", "occupancy"}
                               << "Motion";
    QTest::newRow("presence") << AlertEntity{"binary_sensor.hall", "Flur", "presence"} << "Motion";
    QTest::newRow("vibration") << AlertEntity{"binary_sensor.gate", "Tor", "vibration"} << "Tor";
    QTest::newRow("button") << AlertEntity{"event.remote", "Fernbedienung", "button"}
                            << "Fernbedienung";
    QTest::newRow("no device class") << AlertEntity{"event.x", "event.x", ""} << "event.x";
    QTest::newRow("a doorbell that is no event entity")
        << AlertEntity{"binary_sensor.bell", "Klingel", "doorbell"} << "Klingel";
}

void TestEntityWatch::alertTexts()
{
    QFETCH(AlertEntity, entity);
    QFETCH(QString, expected);
    QCOMPARE(alertText(entity), expected);
}

VARNO_TEST_GUILESS_MAIN(TestEntityWatch)
#include "test_entity_watch.moc"
