/*
 * Drives the alerts section of a camera's settings against a fake Home Assistant and checks both
 * what it offers and what it saves. Each test puts one camera in a SettingsFixture, makes the view
 * from it and reaches the section through the view's editor. The Home Assistant tests then wait
 * for the server's answer, tick or untick rows, and read the result back from the saved sources
 * rather than from the widgets alone. The server is shared by the whole class and filled once, so
 * the expected lists depend on that one set of states.
 */
#include "settings_fixture.h"
#include "support/test_main.h"

#include "settings/alerts_section.h"
#include "settings/source_editor.h"
#include "support/fake_home_assistant.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Lets the data table hold a CameraSource in a column: QTest stores and fetches cells by metatype.
// It has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(CameraSource)

namespace {

// One entity as the server reports it. An entity without a device class gets no "device_class" key
// at all, rather than an empty one.
QJsonObject state(const QString& entity, const QString& name, const QString& deviceClass = {})
{
    QJsonObject attributes{{QStringLiteral("friendly_name"), name}};
    if (!deviceClass.isEmpty())
        attributes.insert(QStringLiteral("device_class"), deviceClass);
    return {{QStringLiteral("entity_id"), entity},
            {QStringLiteral("state"), QStringLiteral("off")},
            {QStringLiteral("attributes"), attributes}};
}

// Folds text, order and check state into one list, so a single comparison covers all three: a
// checked "Doorbell" reads "Doorbell ✓".
QStringList items(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text() +
                     (list->item(row)->checkState() == Qt::Checked ? QStringLiteral(" ✓")
                                                                   : QString()));
    return texts;
}

// Matches the row's own text, without the " ✓" that items() adds. The result is null when no row
// matches, and the callers use it unchecked, so the list must be filled first.
QListWidgetItem* itemNamed(const QListWidget* list, const QString& text)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == text)
            return list->item(row);
    }
    return nullptr;
}

// Asks whether the widget would show if its window did; isVisible() would be false for everything
// while the window itself is not on screen.
bool shown(const QWidget* widget)
{
    return widget->isVisibleTo(widget->window());
}

const QString otherKinds =
    QStringLiteral("Alerts need a Home Assistant camera or a camera added from the network.");

} // namespace

class TestAlertsSection : public QObject
{
    Q_OBJECT

private:
    FakeHomeAssistant server_;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(server_.listen());
        // Seven states go in and four come out in the tests below: the camera itself, the window
        // sensor and the temperature are not offered. The attic sensor stands before the front
        // door's entities here, so the order expected later cannot be just the server's.
        server_.setStates({
            state(QStringLiteral("camera.front_door"), QStringLiteral("Front Door")),
            state(QStringLiteral("binary_sensor.attic_motion"), QStringLiteral("Attic motion"),
                  QStringLiteral("motion")),
            state(QStringLiteral("event.front_door_doorbell"), QStringLiteral("Doorbell"),
                  QStringLiteral("doorbell")),
            state(QStringLiteral("binary_sensor.front_door_motion"),
                  QStringLiteral("Front door motion"), QStringLiteral("motion")),
            state(QStringLiteral("binary_sensor.hall_window"), QStringLiteral("Hall window"),
                  QStringLiteral("window")),
            state(QStringLiteral("sensor.porch_temperature"), QStringLiteral("Porch")),
            state(QStringLiteral("binary_sensor.bedroom_presence"), QStringLiteral("Bedroom"),
                  QStringLiteral("presence")),
        });
    }
    // Set before each test because QTest forgets these patterns when a test function ends.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // What "Alert when" offers follows the kind; a camera added from the network offers its own
    // motion only while its address is still on the device's host.
    void itemsFollowTheKind_data()
    {
        QTest::addColumn<CameraSource>("camera");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");

        QTest::newRow("mjpeg") << settingsCamera(QStringLiteral("Yard"), SourceKind::mjpeg,
                                                 QStringLiteral("http://yard/stream"))
                               << QStringList() << otherKinds;
        CameraSource onvif = settingsCamera(QStringLiteral("Gate"), SourceKind::ffmpeg,
                                            QStringLiteral("rtsp://admin:pw@192.168.1.64/main"));
        onvif.onvif = OnvifLink{QStringLiteral("http://192.168.1.64/onvif/device_service"),
                                QStringLiteral("main"), false};
        QTest::newRow("from the network") << onvif << QStringList{"Motion (from the camera)"}
                                          << QString();
        // Only the stream address moves, to .99; the ONVIF link still names .64, so the hosts
        // differ and the camera's own motion is no longer offered.
        CameraSource moved = onvif;
        moved.url = QStringLiteral("rtsp://admin:pw@192.168.1.99/main");
        QTest::newRow("address on another host") << moved << QStringList() << otherKinds;
        CameraSource chosen = onvif;
        chosen.alerts = CameraAlerts{{}, true, false, {}};
        QTest::newRow("camera motion chosen")
            << chosen << QStringList{"Motion (from the camera) ✓"} << QString();
    }

    void itemsFollowTheKind()
    {
        QFETCH(CameraSource, camera);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        SettingsFixture env({camera});
        const auto view = env.makeView();
        AlertsSection* section = view->editor()->alertsSection();
        QVERIFY(shown(section));
        QCOMPARE(items(section->list()), expected);
        // With nothing to offer, the list and the switch are both hidden and the message stands
        // alone; otherwise the message is empty.
        QCOMPARE(shown(section->list()), !expected.isEmpty());
        QCOMPARE(shown(section->showSwitch()), !expected.isEmpty());
        QCOMPARE(section->message()->text(), message);
    }

    // A Home Assistant camera lists the server's sensors and events that can alert, those named
    // after the camera first; checking writes the camera's "alerts", in the order chosen.
    void homeAssistantEntities()
    {
        CameraSource camera = settingsCamera(QStringLiteral("Front Door"),
                                             SourceKind::homeassistant,
                                             server_.baseURL().toString());
        // "Doorbell" says nothing of the front door in its friendly name; its id,
        // event.front_door_doorbell, shares "front_door" with this entity.
        camera.entity = QStringLiteral("camera.front_door");
        SettingsFixture env({camera});
        env.keychain->seed(canonicalUuid(camera.id), server_.token());
        const auto view = env.makeView();
        AlertsSection* section = view->editor()->alertsSection();
        // The states come over the network, so the rows appear some time after the view is made.
        QTRY_COMPARE(items(section->list()),
                     (QStringList{"Doorbell", "Front door motion", "Attic motion", "Bedroom"}));

        // Ticked in the reverse of the list's order, so the saved order can only come from the
        // order of ticking.
        itemNamed(section->list(), QStringLiteral("Front door motion"))->setCheckState(Qt::Checked);
        itemNamed(section->list(), QStringLiteral("Doorbell"))->setCheckState(Qt::Checked);
        // Clicked near the left edge because a check box reacts only on its indicator and label,
        // not across the full width it may be stretched to.
        QTest::mouseClick(section->showSwitch(), Qt::LeftButton,
                          {}, QPoint(4, section->showSwitch()->height() / 2));
        std::optional<CameraAlerts> saved = env.savedSources().first().alerts;
        QVERIFY(saved);
        QCOMPARE(saved->entities, (QStringList{"binary_sensor.front_door_motion",
                                               "event.front_door_doorbell"}));
        QVERIFY(saved->show);
        QVERIFY(!saved->onvif);
        // Ticking does not reorder the rows, though the saved list has the motion sensor first.
        QCOMPARE(items(section->list()),
                 (QStringList{"Doorbell ✓", "Front door motion ✓", "Attic motion", "Bedroom"}));

        // chopped(2) drops the space and the check mark, which are not part of the row's text.
        itemNamed(section->list(), QStringLiteral("Front door motion ✓").chopped(2))
            ->setCheckState(Qt::Unchecked);
        saved = env.savedSources().first().alerts;
        QCOMPARE(saved->entities, QStringList{"event.front_door_doorbell"});
    }

    // A chosen entity the server no longer has stays in the list, marked, so it can be unchecked.
    void entityGoneFromTheServer()
    {
        CameraSource camera = settingsCamera(QStringLiteral("Front Door"),
                                             SourceKind::homeassistant,
                                             server_.baseURL().toString());
        camera.entity = QStringLiteral("camera.front_door");
        camera.alerts = CameraAlerts{{QStringLiteral("event.old_doorbell")}, false, false, {}};
        SettingsFixture env({camera});
        env.keychain->seed(canonicalUuid(camera.id), server_.token());
        const auto view = env.makeView();
        AlertsSection* section = view->editor()->alertsSection();
        // Four entities the server offers plus the chosen one it lacks.
        QTRY_VERIFY(section->list()->count() == 5);
        QCOMPARE(items(section->list()).last(),
                 QStringLiteral("event.old_doorbell (not on the server) ✓"));
        // Row 4 is the last, where the missing entity was just found.
        section->list()->item(4)->setCheckState(Qt::Unchecked);
        QVERIFY(env.savedSources().first().alerts->entities.isEmpty());
    }
};

VARNO_TEST_MAIN(TestAlertsSection)
#include "test_alerts_section.moc"
