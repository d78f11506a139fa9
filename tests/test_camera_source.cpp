#include "sources/camera_source.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <limits>

Q_DECLARE_METATYPE(CameraSource)
Q_DECLARE_METATYPE(SourceKind)

// Lets failed comparisons print the camera.
char* toString(const CameraSource& source)
{
    return qstrdup(CameraSource::encodeList({source}).constData());
}

namespace {

const QUuid cameraId = QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
const QByteArray cameraIdText = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// A complete element; tests replace or drop single keys of it.
QJsonObject element()
{
    return QJsonDocument::fromJson(R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
        "name":"Door","kind":"mjpeg","url":"http://cam/video","deviceID":"",
        "mirror":false,"interval":2.5})")
        .object();
}

CameraSource camera()
{
    CameraSource c;
    c.id = cameraId;
    c.name = QStringLiteral("Door");
    c.kind = SourceKind::mjpeg;
    c.url = QStringLiteral("http://cam/video");
    c.interval = 2.5;
    return c;
}

QByteArray listOf(const QJsonObject& object)
{
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestCameraSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void decodeAcceptedForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined drops the key
        QTest::addColumn<CameraSource>("expected");

        CameraSource c = camera();
        QTest::newRow("complete") << "id" << QJsonValue(QString::fromLatin1(cameraIdText)) << c;
        QTest::newRow("lower-case id") << "id" << QJsonValue(cameraIdText.toLower().data()) << c;
        QTest::newRow("unknown key ignored") << "zoom" << QJsonValue(3) << c;
        QTest::newRow("grid address null") << "gridURL" << QJsonValue(QJsonValue::Null) << c;
        QTest::newRow("grid address empty") << "gridURL" << QJsonValue("") << c;
        QTest::newRow("entity null") << "entity" << QJsonValue(QJsonValue::Null) << c;
        QTest::newRow("inGrid null") << "inGrid" << QJsonValue(QJsonValue::Null) << c;

        c.interval = 5;
        QTest::newRow("integer interval") << "interval" << QJsonValue(5) << c;
        c = camera();
        c.inGrid = false;
        QTest::newRow("inGrid false") << "inGrid" << QJsonValue(false) << c;
        c = camera();
        c.entity = QStringLiteral("camera.porch");
        QTest::newRow("entity") << "entity" << QJsonValue("camera.porch") << c;
        c = camera();
        c.certificateSHA256 = QString(64, u'a');
        QTest::newRow("certificateSHA256")
            << "certificateSHA256" << QJsonValue(QString(64, u'a')) << c;
        QTest::newRow("certificateSHA256 null")
            << "certificateSHA256" << QJsonValue(QJsonValue::Null) << camera();
        c = camera();
        c.kind = SourceKind::homeassistant;
        QTest::newRow("kind") << "kind" << QJsonValue("homeassistant") << c;
        c = camera();
        c.gridURL = QStringLiteral("http://cam/small");
        QTest::newRow("grid address") << "gridURL" << QJsonValue("http://cam/small") << c;
    }

    void decodeAcceptedForms()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(CameraSource, expected);
        QJsonObject object = element();
        object.insert(key, value);

        const auto list = CameraSource::decodeList(listOf(object));
        QVERIFY(list);
        QVERIFY(list->unreadable.isEmpty());
        QCOMPARE(list->sources.size(), 1);
        QCOMPARE(list->sources.first(), expected);
    }

    // An element this version cannot read is kept aside as it was; its neighbours still read.
    void unreadableElementIsKeptAside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined drops the key

        for (const char* key : {"id", "name", "kind", "url", "deviceID", "mirror", "interval"})
            QTest::addRow("%s missing", key) << key << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("name null") << "name" << QJsonValue(QJsonValue::Null);
        QTest::newRow("name number") << "name" << QJsonValue(1);
        QTest::newRow("kind in capitals") << "kind" << QJsonValue("MJPEG");
        QTest::newRow("kind of a newer version") << "kind" << QJsonValue("webrtc");
        QTest::newRow("id not a uuid") << "id" << QJsonValue("camera-1");
        QTest::newRow("id with braces")
            << "id" << QJsonValue("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
        QTest::newRow("id without hyphens")
            << "id" << QJsonValue("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
        QTest::newRow("mirror as text") << "mirror" << QJsonValue("true");
        QTest::newRow("mirror as number") << "mirror" << QJsonValue(1);
        QTest::newRow("interval as text") << "interval" << QJsonValue("2");
        QTest::newRow("interval as bool") << "interval" << QJsonValue(true);
        QTest::newRow("entity number") << "entity" << QJsonValue(7);
        QTest::newRow("inGrid as text") << "inGrid" << QJsonValue("yes");
        QTest::newRow("gridURL number") << "gridURL" << QJsonValue(640);
        QTest::newRow("certificateSHA256 number") << "certificateSHA256" << QJsonValue(1);
    }

    void unreadableElementIsKeptAside()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject bad = element();
        if (value.isUndefined())
            bad.remove(key);
        else
            bad.insert(key, value);

        QJsonObject good = element();
        good.insert(QStringLiteral("id"), canonicalUuid(QUuid::createUuid()));
        const QByteArray json =
            QJsonDocument(QJsonArray{good, bad, good}).toJson(QJsonDocument::Compact);
        QVERIFY(!CameraSource::fromJson(bad));
        const auto list = CameraSource::decodeList(json);
        QVERIFY(list);
        const CameraSource readable = *CameraSource::fromJson(good);
        QCOMPARE(list->sources, (QList{readable, readable}));
        QCOMPARE(list->unreadable.size(), 1);
        QCOMPARE(list->unreadable.elements.first().json, QJsonValue(bad));
        // Written back where it was.
        QCOMPARE(CameraSource::encodeList(list->sources, list->unreadable), json);
    }

    // A newer version's list: a camera of a kind this version does not have, one that is not even
    // an object, and a camera with a key this version does not know. Read and written again,
    // every unknown part comes back byte for byte, each element at its place.
    void unknownPartsSurviveARoundTrip()
    {
        const QByteArray webrtc = "{\"id\":\"5A3C0E1F-0000-4000-8000-0000000000AA\",\"kind\":"
                                  "\"webrtc\",\"name\":\"Hall\","
                                  "\"signalling\":{\"ice\":[1,2.5,null],\"url\":\"wss://cam/ws\"}}";
        const QByteArray onvif = "\"onvif\":{\"profile\":\"main\",\"ptz\":true},";
        const QByteArray door =
            "{\"deviceID\":\"\",\"id\":\"" + cameraIdText +
            "\",\"interval\":2.5,\"kind\":\"mjpeg\",\"mirror\":false,\"name\":\"Door\"," + onvif +
            "\"url\":\"http://cam/video\",\"zoom\":3}";
        const QByteArray stored = "[" + webrtc + ",7," + door + "]";

        const auto list = CameraSource::decodeList(stored);
        QVERIFY(list);
        QCOMPARE(list->sources, QList{camera()});
        QCOMPARE(list->unreadable.size(), 2);
        QCOMPARE(list->sources.first().unknownKeys.json.keys(),
                 (QStringList{QStringLiteral("onvif"), QStringLiteral("zoom")}));

        const QByteArray written = CameraSource::encodeList(list->sources, list->unreadable);
        QCOMPARE(written, stored);

        // Editing a known field leaves the unknown keys as they were.
        CameraSource renamed = list->sources.first();
        renamed.name = QStringLiteral("Front door");
        QVERIFY(CameraSource::encodeList({renamed}).contains("\"name\":\"Front door\"," + onvif));
    }

    // Unknown keys are no part of a camera's identity: a camera made here equals the same camera
    // read from a newer version's list, so a stream is never restarted for them.
    void unknownKeysDoNotMakeCamerasDiffer()
    {
        QJsonObject newer = element();
        newer.insert(QStringLiteral("onvif"), QJsonObject{{QStringLiteral("ptz"), true}});
        const std::optional<CameraSource> read = CameraSource::fromJson(newer);
        QVERIFY(read);
        QCOMPARE(*read, camera());
        QCOMPARE(qHash(*read), qHash(camera()));
        QVERIFY(read->toJson() != camera().toJson());
    }

    void decodeRejectsDocument_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("cameras");
        QTest::newRow("object") << listOf(element()).mid(1).chopped(1);
        QTest::newRow("truncated") << listOf(element()).chopped(1);
    }

    void decodeRejectsDocument()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!CameraSource::decodeList(json));
    }

    void decodeEmptyArray()
    {
        const auto list = CameraSource::decodeList("[]");
        QVERIFY(list);
        QVERIFY(list->sources.isEmpty());
        QVERIFY(list->unreadable.isEmpty());
    }

    // Compact, upper-case id, absent optionals left out.
    void encodeExactBytes()
    {
        CameraSource c = camera();
        c.interval = 2;
        const QByteArray expected = "[{\"deviceID\":\"\",\"id\":\"" + cameraIdText +
                                    "\",\"interval\":2,\"kind\":\"mjpeg\",\"mirror\":false,"
                                    "\"name\":\"Door\",\"url\":\"http://cam/video\"}]";
        QCOMPARE(CameraSource::encodeList({c}), expected);
        QCOMPARE(CameraSource::encodeList({}), QByteArray("[]"));

        CameraSource trusted = c;
        trusted.certificateSHA256 = QStringLiteral("0a1b");
        QVERIFY(CameraSource::encodeList({trusted}).contains("\"certificateSHA256\":\"0a1b\""));

        c.gridURL = QStringLiteral("http://cam/small");
        QCOMPARE(CameraSource::encodeList({c}),
                 QByteArray(expected).replace(
                     "\"deviceID\":\"\",", "\"deviceID\":\"\",\"gridURL\":\"http://cam/small\","));
    }

    // A list with grid addresses is the list the earlier program wrote plus one key per camera
    // that has one; its reader passes over keys it does not know ("unknown key ignored" above),
    // so it reads the same cameras, without their grid addresses. (Checked once against that
    // reader itself when the key was added.)
    void gridAddressAddsOnlyItsKey()
    {
        CameraSource withGrid = camera();
        withGrid.gridURL = QStringLiteral("rtsp://cam/sub");
        const QByteArray written = CameraSource::encodeList({withGrid, camera()});

        QJsonArray earlierForm = QJsonDocument::fromJson(written).array();
        QJsonObject first = earlierForm.at(0).toObject();
        QCOMPARE(first.take(QStringLiteral("gridURL")).toString(), withGrid.gridURL);
        earlierForm.replace(0, first);
        QCOMPARE(QJsonDocument(earlierForm).toJson(QJsonDocument::Compact),
                 CameraSource::encodeList({camera(), camera()}));

        const auto read = CameraSource::decodeList(written);
        QVERIFY(read);
        QCOMPARE(read->sources, (QList{withGrid, camera()}));
    }

    void encodeRoundTrip()
    {
        CameraSource a = camera();
        a.inGrid = false;
        a.entity = QStringLiteral("");
        CameraSource b = camera();
        b.id = QUuid::createUuid();
        b.kind = SourceKind::device;
        b.name = QStringLiteral("Ünïcode \"quoted\"\n");
        b.inGrid = true;
        b.mirror = true;
        b.interval = 0.25;
        b.certificateSHA256 = QString(64, u'f');
        CameraSource c = camera();
        c.id = QUuid::createUuid();
        c.kind = SourceKind::ffmpeg;
        c.gridURL = QStringLiteral(" rtsp://user:pw@cam:554/sub ");
        const QList<CameraSource> list{a, b, c, camera()};

        const QByteArray json = CameraSource::encodeList(list);
        QVERIFY(!json.contains('\n'));
        QVERIFY(!json.contains(": ") && !json.contains(", "));
        const auto decoded = CameraSource::decodeList(json);
        QVERIFY(decoded);
        QCOMPARE(decoded->sources, list);
    }

    void encodeFailsOnNonFiniteInterval()
    {
        CameraSource c = camera();
        c.interval = std::numeric_limits<double>::infinity();
        QVERIFY(CameraSource::encodeList({camera(), c}).isEmpty());
    }

    void equalityCoversEveryField_data()
    {
        QTest::addColumn<CameraSource>("changed");
        const auto with = [](auto edit) {
            CameraSource c = camera();
            edit(c);
            return c;
        };
        QTest::newRow("id") << with([](CameraSource& c) { c.id = QUuid::createUuid(); });
        QTest::newRow("name") << with([](CameraSource& c) { c.name = "Yard"; });
        QTest::newRow("kind") << with([](CameraSource& c) { c.kind = SourceKind::snapshot; });
        QTest::newRow("url") << with([](CameraSource& c) { c.url += "2"; });
        QTest::newRow("deviceID") << with([](CameraSource& c) { c.deviceID = "usb-1"; });
        QTest::newRow("entity empty against absent")
            << with([](CameraSource& c) { c.entity = QString(); });
        QTest::newRow("inGrid false against absent")
            << with([](CameraSource& c) { c.inGrid = false; });
        QTest::newRow("mirror") << with([](CameraSource& c) { c.mirror = true; });
        QTest::newRow("interval") << with([](CameraSource& c) { c.interval = 3; });
        QTest::newRow("gridURL") << with([](CameraSource& c) { c.gridURL = "http://cam/sub"; });
        QTest::newRow("certificateSHA256")
            << with([](CameraSource& c) { c.certificateSHA256 = QString(64, u'0'); });
        QTest::newRow("onvif") << with([](CameraSource& c) {
            c.onvif = OnvifLink{QStringLiteral("http://cam/onvif/device_service"), "main", false};
        });
        QTest::newRow("onvif ptz") << with([](CameraSource& c) {
            c.onvif = OnvifLink{QStringLiteral("http://cam/onvif/device_service"), "main", false};
            c.onvif->ptz = true;
        });
        QTest::newRow("alerts") << with([](CameraSource& c) { c.alerts = CameraAlerts{}; });
        QTest::newRow("alert entities") << with([](CameraSource& c) {
            c.alerts = CameraAlerts{};
            c.alerts->entities = {QStringLiteral("event.front_door_doorbell")};
        });
        QTest::newRow("alert show") << with([](CameraSource& c) {
            c.alerts = CameraAlerts{};
            c.alerts->show = true;
        });
    }

    // "alerts" is written only when set, reads back as it was written, and stays whole (unknown
    // keys inside it, "show": false) when this version writes the camera again; a list from
    // before alerts reads without any.
    void alertsKey_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QStringList>("entities");
        QTest::addColumn<bool>("onvif");
        QTest::addColumn<bool>("show");
        QTest::newRow("none (an earlier list)")
            << QJsonValue(QJsonValue::Undefined) << QStringList() << false << false;
        QTest::newRow("entities and show")
            << QJsonValue(QJsonObject{
                   {"entities", QJsonArray{"event.front_door_doorbell", "binary_sensor.front_door_motion"}},
                   {"show", true}})
            << QStringList{"event.front_door_doorbell", "binary_sensor.front_door_motion"}
            << false << true;
        QTest::newRow("camera motion") << QJsonValue(QJsonObject{{"onvif", true}}) << QStringList()
                                       << true << false;
        QTest::newRow("false as written, newer keys")
            << QJsonValue(QJsonObject{{"entities", QJsonArray{}},
                                      {"onvif", false},
                                      {"show", false},
                                      {"quietHours", QJsonObject{{"from", "22:00"}}}})
            << QStringList() << false << false;
    }

    void alertsKey()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QStringList, entities);
        QFETCH(bool, onvif);
        QFETCH(bool, show);
        QJsonObject object = element();
        if (!stored.isUndefined())
            object.insert(QStringLiteral("alerts"), stored);
        const QByteArray list = listOf(object);
        const auto read = CameraSource::decodeList(list);
        QVERIFY(read);
        QCOMPARE(read->sources.size(), 1);
        const CameraSource& camera = read->sources.first();
        QCOMPARE(camera.alerts.has_value(), !stored.isUndefined());
        if (camera.alerts) {
            QCOMPARE(camera.alerts->entities, entities);
            QCOMPARE(camera.alerts->onvif, onvif);
            QCOMPARE(camera.alerts->show, show);
        }
        QCOMPARE(QJsonDocument::fromJson(CameraSource::encodeList(read->sources)),
                 QJsonDocument::fromJson(list));

        // Made here, the key holds only what is set.
        CameraSource made = camera;
        made.alerts = CameraAlerts{entities, onvif, show, {}};
        const QJsonObject written = QJsonDocument::fromJson(CameraSource::encodeList({made}))
                                        .array()
                                        .at(0)
                                        .toObject()
                                        .value(QStringLiteral("alerts"))
                                        .toObject();
        QCOMPARE(written.contains(QStringLiteral("entities")), !entities.isEmpty());
        QCOMPARE(written.contains(QStringLiteral("onvif")), onvif);
        QCOMPARE(written.contains(QStringLiteral("show")), show);
        QCOMPARE(CameraSource::decodeList(CameraSource::encodeList({made}))->sources.first(), made);
    }

    // Alerts follow the kind: entities only for Home Assistant cameras, camera motion only while
    // the ONVIF link is in use (its password goes nowhere else).
    void alertsFollowTheKind()
    {
        CameraSource camera;
        camera.kind = SourceKind::homeassistant;
        camera.url = QStringLiteral("http://ha:8123");
        camera.alerts = CameraAlerts{{QStringLiteral("event.door")}, true, false, {}};
        QCOMPARE(camera.alertEntities(), QStringList{QStringLiteral("event.door")});
        QVERIFY(!camera.alertsOnOnvifMotion());
        camera.kind = SourceKind::ffmpeg;
        camera.url = QStringLiteral("rtsp://admin:pw@192.168.1.64/main");
        QVERIFY(camera.alertEntities().isEmpty());
        QVERIFY(!camera.alertsOnOnvifMotion());
        camera.onvif = OnvifLink{QStringLiteral("http://192.168.1.64/onvif/device_service"), "main",
                                 false};
        QVERIFY(camera.alertsOnOnvifMotion());
        camera.url = QStringLiteral("rtsp://admin:pw@192.168.1.99/main");
        QVERIFY(!camera.alertsOnOnvifMotion());
    }

    void onvifLinkAddsOnlyItsKey()
    {
        CameraSource linked = camera();
        linked.onvif =
            OnvifLink{QStringLiteral("http://192.168.1.64/onvif/device_service"), "prof 1", true};
        const QByteArray written = CameraSource::encodeList({linked, camera()});

        QJsonArray earlierForm = QJsonDocument::fromJson(written).array();
        QJsonObject first = earlierForm.at(0).toObject();
        QCOMPARE(first.take(QStringLiteral("onvif")).toObject(),
                 (QJsonObject{{"device", "http://192.168.1.64/onvif/device_service"},
                              {"profile", "prof 1"},
                              {"ptz", true}}));
        earlierForm.replace(0, first);
        QCOMPARE(QJsonDocument(earlierForm).toJson(QJsonDocument::Compact),
                 CameraSource::encodeList({camera(), camera()}));

        const auto read = CameraSource::decodeList(written);
        QVERIFY(read);
        QCOMPARE(read->sources, (QList{linked, camera()}));
    }

    // A value this version cannot read as a link is kept as it was, and the camera still reads.
    void unreadableOnvifValueIsKept_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("text") << QJsonValue(QStringLiteral("http://cam"));
        QTest::newRow("no device") << QJsonValue(QJsonObject{{"profile", "a"}});
        QTest::newRow("ptz as text")
            << QJsonValue(QJsonObject{{"device", "http://cam"}, {"ptz", "yes"}});
    }

    void unreadableOnvifValueIsKept()
    {
        QFETCH(QJsonValue, value);
        QJsonObject object = element();
        object.insert(QStringLiteral("onvif"), value);
        const auto read = CameraSource::decodeList(listOf(object));
        QVERIFY(read);
        QCOMPARE(read->sources.size(), 1);
        QVERIFY(!read->sources.first().onvif);
        QCOMPARE(QJsonDocument::fromJson(CameraSource::encodeList(read->sources))
                     .array()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("onvif")),
                 value);
    }

    // A newer version's list, read and written again with nothing edited, is the same bytes:
    // "onvif" keys this version does not know (nested ones too), "ptz": false, and an unreadable
    // camera in the middle of the list all stay as and where they were.
    void newerListIsWrittenBackByteForByte()
    {
        const QByteArray newer =
            R"([{"deviceID":"","id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","interval":2,)"
            R"("kind":"ffmpeg","mirror":false,"name":"Gate","onvif":{"device":)"
            R"("http://192.168.1.64/onvif/device_service","events":{"pull":true,)"
            R"("topics":["Motion"]},"profile":"main","ptz":false},"url":"rtsp://192.168.1.64/main"},)"
            R"({"deviceID":"","id":"5A3C0E1F-0000-4000-8000-0000000000AA","interval":2,)"
            R"("kind":"webrtc","mirror":false,"name":"Porch","url":"https://porch/"},)"
            R"({"deviceID":"","id":"7B3C0E1F-0000-4000-8000-0000000000BB","interval":2,)"
            R"("kind":"mjpeg","mirror":false,"name":"Yard","onvif":{"device":)"
            R"("http://yard/onvif","profile":"p","ptz":true,"zoomRange":[1,30]},"url":"http://yard/"}])";
        const auto read = CameraSource::decodeList(newer);
        QVERIFY(read);
        QCOMPARE(read->sources.size(), 2);
        QCOMPARE(read->unreadable.size(), 1);
        QVERIFY(read->sources.at(0).onvif);
        QVERIFY(!read->sources.at(0).onvif->ptz);
        QCOMPARE(CameraSource::encodeList(read->sources, read->unreadable), newer);

        // What this version edits changes; the rest of the object stays.
        QList<CameraSource> edited = read->sources;
        edited[0].onvif->ptz = true;
        edited[0].onvif->profile = QStringLiteral("sub");
        const QJsonObject onvif = QJsonDocument::fromJson(
                                      CameraSource::encodeList(edited, read->unreadable))
                                      .array()
                                      .at(0)
                                      .toObject()
                                      .value(QStringLiteral("onvif"))
                                      .toObject();
        QCOMPARE(onvif.value(QStringLiteral("ptz")), QJsonValue(true));
        QCOMPARE(onvif.value(QStringLiteral("profile")), QJsonValue(QStringLiteral("sub")));
        QCOMPARE(onvif.value(QStringLiteral("events")).toObject().value(QStringLiteral("pull")),
                 QJsonValue(true));
    }

    // Unreadable elements keep their place among the readable cameras whatever is added, moved or
    // deleted: each follows the nearest readable camera before it that is still there.
    void unreadableElementsKeepTheirPlace_data()
    {
        QTest::addColumn<QString>("stored"); // letters: readable cameras, digits: unreadable
        QTest::addColumn<QString>("edit");   // +X adds X at the end, -X deletes X, ~ reverses
        QTest::addColumn<QString>("written");

        QTest::newRow("unchanged") << "1a2b3" << "" << "1a2b3";
        QTest::newRow("added") << "a1b" << "+c" << "a1bc";
        QTest::newRow("added after a trailing one") << "ab1" << "+c" << "ab1c";
        QTest::newRow("its camera deleted") << "a1b2c" << "-b" << "a12c";
        QTest::newRow("every camera before it deleted") << "a1b" << "-a" << "1b";
        QTest::newRow("reordered") << "a1b2" << "~" << "b2a1";
        QTest::newRow("nothing readable") << "12" << "+a" << "12a";
    }

    void unreadableElementsKeepTheirPlace()
    {
        QFETCH(QString, stored);
        QFETCH(QString, edit);
        QFETCH(QString, written);
        const auto idOf = [](QChar letter) {
            return QStringLiteral("00000000-0000-4000-8000-0000000000%1")
                .arg(letter.unicode(), 2, 16, QLatin1Char('0'))
                .toUpper();
        };
        const auto elementOf = [&](QChar c) {
            QJsonObject object = element();
            object.insert(QStringLiteral("id"), idOf(c));
            object.insert(QStringLiteral("name"), QString(c));
            if (c.isDigit())
                object.insert(QStringLiteral("kind"), QStringLiteral("webrtc"));
            return object;
        };
        QJsonArray array;
        for (QChar c : stored)
            array.append(elementOf(c));
        auto read = CameraSource::decodeList(QJsonDocument(array).toJson(QJsonDocument::Compact));
        QVERIFY(read);

        QList<CameraSource>& sources = read->sources;
        if (edit.startsWith(u'+')) {
            sources.append(*CameraSource::fromJson(elementOf(edit.at(1))));
        } else if (edit.startsWith(u'-')) {
            sources.removeIf([&](const CameraSource& s) { return s.name == edit.mid(1); });
        } else if (edit == u"~") {
            std::reverse(sources.begin(), sources.end());
        }
        QString names;
        const QJsonArray out = QJsonDocument::fromJson(
                                   CameraSource::encodeList(sources, read->unreadable))
                                   .array();
        for (const QJsonValue& value : out)
            names += value.toObject().value(QStringLiteral("name")).toString();
        QCOMPARE(names, written);
    }

    // The link is used only while the camera's address is on the device's host and it is an
    // ffmpeg camera; otherwise it is kept but unused.
    void onvifLinkInUse_data()
    {
        QTest::addColumn<SourceKind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("inUse");

        QTest::newRow("same host") << SourceKind::ffmpeg << "rtsp://u:p@192.168.1.64:554/main" << true;
        QTest::newRow("host in other letter case")
            << SourceKind::ffmpeg << "rtsp://Cam.Local/main" << true;
        QTest::newRow("address moved to another host")
            << SourceKind::ffmpeg << "rtsp://u:p@192.168.1.99/main" << false;
        QTest::newRow("host in the user name only")
            << SourceKind::ffmpeg << "rtsp://192.168.1.64@evil.example/main" << false;
        QTest::newRow("kind changed") << SourceKind::mjpeg << "http://192.168.1.64/video" << false;
        QTest::newRow("no address") << SourceKind::ffmpeg << "" << false;
    }

    void onvifLinkInUse()
    {
        QFETCH(SourceKind, kind);
        QFETCH(QString, url);
        QFETCH(bool, inUse);
        CameraSource c = camera();
        c.kind = kind;
        c.url = url;
        const bool local = url.contains(QStringLiteral("Cam.Local"));
        c.onvif = OnvifLink{local ? QStringLiteral("http://cam.local:8080/onvif/device_service")
                                  : QStringLiteral("http://192.168.1.64/onvif/device_service"),
                            "main", true};
        QCOMPARE(c.onvifInUse() != nullptr, inUse);
        c.onvif.reset();
        QVERIFY(!c.onvifInUse());
    }

    void equalityCoversEveryField()
    {
        QFETCH(CameraSource, changed);
        QVERIFY(changed != camera());
        const CameraSource copy = changed;
        QCOMPARE(copy, changed);
        QCOMPARE(qHash(copy, 7), qHash(changed, 7));
    }

    void gridAddress_data()
    {
        QTest::addColumn<SourceKind>("kind");
        QTest::addColumn<QString>("gridURL");
        QTest::addColumn<bool>("used");

        for (SourceKind kind : allSourceKinds) {
            const bool takes = kind != SourceKind::device && kind != SourceKind::homeassistant;
            QTest::addRow("%s", qPrintable(rawValue(kind))) << kind << "http://cam/sub" << takes;
        }
        QTest::newRow("empty") << SourceKind::mjpeg << "" << false;
        QTest::newRow("blanks") << SourceKind::mjpeg << " \t" << false;
    }

    // Only the address changes for the grid; credentials then come from the grid address.
    void gridAddress()
    {
        QFETCH(SourceKind, kind);
        QFETCH(QString, gridURL);
        QFETCH(bool, used);
        CameraSource c = camera();
        c.kind = kind;
        c.gridURL = gridURL;

        QCOMPARE(c.hasGridAddress(), used);
        CameraSource expected = c;
        if (used)
            expected.url = gridURL;
        QCOMPARE(c.atGridAddress(), expected);
    }

    void gridAddressIsItsOwnCameraForSecrets_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("gridURL");
        QTest::addColumn<QString>("streamed");
        QTest::addColumn<bool>("keepsTrust");

        const QString main = "https://admin:pw@cam.local/main";
        QTest::newRow("same origin takes the main credentials")
            << main << "https://cam.local/sub"
            << "https://admin:pw@cam.local/sub" << true;
        QTest::newRow("same origin, default port written out")
            << main << " https://cam.local:443/sub "
            << "https://admin:pw@cam.local:443/sub" << true;
        QTest::newRow("same origin keeps its own credentials")
            << main << "https://viewer:low@cam.local/sub"
            << "https://viewer:low@cam.local/sub" << true;
        QTest::newRow("another host gets nothing of the main address")
            << main << "https://other.local/sub"
            << "https://other.local/sub" << false;
        QTest::newRow("another port") << main << "https://cam.local:8443/sub"
                                      << "https://cam.local:8443/sub" << false;
        QTest::newRow("another scheme") << main << "http://cam.local/sub"
                                        << "http://cam.local/sub" << false;
        QTest::newRow("another host keeps its own credentials")
            << main << "https://v:w@other.local/sub"
            << "https://v:w@other.local/sub" << false;
    }

    void gridAddressIsItsOwnCameraForSecrets()
    {
        QFETCH(QString, url);
        QFETCH(QString, gridURL);
        QFETCH(QString, streamed);
        QFETCH(bool, keepsTrust);
        CameraSource c = camera();
        c.kind = SourceKind::mjpeg;
        c.url = url;
        c.gridURL = gridURL;
        c.certificateSHA256 = QString(64, u'a');

        const CameraSource tile = c.atGridAddress();
        QCOMPARE(QUrl(tile.url.trimmed()), QUrl(streamed));
        QCOMPARE(tile.certificateSHA256.has_value(), keepsTrust);
        QCOMPARE(c.gridAddressTakesToken(), keepsTrust);
    }

    void headers_data()
    {
        QTest::addColumn<QVariant>("token"); // null: no stored token
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("authorization"); // empty: no header at all

        const auto basic = [](const QByteArray& credentials) {
            return QString::fromLatin1("Basic " + credentials.toBase64());
        };
        QTest::newRow("token wins over address credentials")
            << QVariant("s3cret") << "http://user:pass@cam/video"
            << "Bearer s3cret";
        QTest::newRow("token for any address") << QVariant("t") << "not a url"
                                               << "Bearer t";
        QTest::newRow("control characters dropped from token")
            << QVariant("ab\r\nX-Evil: 1\x7f\t") << ""
            << "Bearer abX-Evil: 1";
        QTest::newRow("empty token falls back to address")
            << QVariant("") << "http://user:pass@cam/" << basic("user:pass");
        QTest::newRow("user and password")
            << QVariant() << "rtsp://admin:pw@10.0.0.2:554/s?x=1" << basic("admin:pw");
        QTest::newRow("percent escapes decoded each on its own")
            << QVariant() << "http://us%3Aer:p%40ss%25@cam/" << basic("us:er:p@ss%");
        QTest::newRow("escape that is not UTF-8 stays as written")
            << QVariant() << "http://user:p%FFq@cam/" << basic("user:p%FFq");
        QTest::newRow("UTF-8 escapes")
            << QVariant() << "http://j%C3%B8rn:%E2%9C%93@cam/" << basic("j\xc3\xb8rn:\xe2\x9c\x93");
        QTest::newRow("empty user name") << QVariant() << "http://:pw@cam/" << basic(":pw");
        QTest::newRow("user without password") << QVariant() << "http://user@cam/"
                                               << "";
        QTest::newRow("user with empty password") << QVariant() << "http://user:@cam/"
                                                  << "";
        QTest::newRow("no credentials") << QVariant() << "http://cam/video"
                                        << "";
        QTest::newRow("blanks around the address")
            << QVariant() << " \thttp://user:pass@cam/ \t" << basic("user:pass");
        QTest::newRow("address does not parse") << QVariant() << "http://us er:pw@cam/"
                                                << "";
    }

    void headers()
    {
        QFETCH(QVariant, token);
        QFETCH(QString, url);
        QFETCH(QString, authorization);
        CameraSource c = camera();
        c.url = url;

        const QHash<QString, QString> fields =
            c.headers(token.isNull() ? std::nullopt : std::optional(token.toString()));
        if (authorization.isEmpty()) {
            QVERIFY(fields.isEmpty());
        } else {
            QCOMPARE(fields.size(), 1);
            QCOMPARE(fields.value(QStringLiteral("Authorization")), authorization);
        }
    }

    void request_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expectedUrl"); // empty: no request
        QTest::addColumn<QByteArray>("authorization");

        QTest::newRow("plain") << "http://cam:8080/video.mjpg?res=hi"
                               << ""
                               << "http://cam:8080/video.mjpg?res=hi" << QByteArray();
        QTest::newRow("blanks trimmed") << " \t https://cam/snap.jpg\t "
                                        << ""
                                        << "https://cam/snap.jpg" << QByteArray();
        QTest::newRow("token header") << "http://cam/"
                                      << "abc"
                                      << "http://cam/" << QByteArray("Bearer abc");
        // Over plain http the password waits for the camera's challenge; the address keeps it
        // for the answer.
        QTest::newRow("address credentials, http") << "http://u:p@cam/"
                                                   << ""
                                                   << "http://u:p@cam/" << QByteArray();
        QTest::newRow("address credentials, https")
            << "https://u:p@cam/"
            << ""
            << "https://u:p@cam/" << QByteArray("Basic dTpw");
        QTest::newRow("token and credentials, http")
            << "http://u:p@cam/"
            << "abc"
            << "http://u:p@cam/" << QByteArray("Bearer abc");
        // A pasted address often ends in a blank; its credentials must survive the trimming.
        QTest::newRow("trailing blank keeps credentials")
            << "https://u:p@cam/ "
            << ""
            << "https://u:p@cam/" << QByteArray("Basic dTpw");
        QTest::newRow("no scheme") << "cam.local/video"
                                   << ""
                                   << "" << QByteArray();
        QTest::newRow("empty") << ""
                               << ""
                               << "" << QByteArray();
        QTest::newRow("only blanks") << "  \t"
                                     << ""
                                     << "" << QByteArray();
        QTest::newRow("line break not trimmed") << "http://cam/\n"
                                                << ""
                                                << "" << QByteArray();
        QTest::newRow("space inside") << "http://cam/my video"
                                      << ""
                                      << "" << QByteArray();
        QTest::newRow("bad escape") << "http://cam/%zz"
                                    << ""
                                    << "" << QByteArray();
    }

    void request()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, expectedUrl);
        QFETCH(QByteArray, authorization);
        CameraSource c = camera();
        c.url = url;

        const std::optional<QNetworkRequest> request =
            c.request(token.isEmpty() ? std::nullopt : std::optional(token));
        if (expectedUrl.isEmpty()) {
            QVERIFY(!request);
            return;
        }
        QVERIFY(request);
        QCOMPARE(request->url().toString(QUrl::FullyEncoded), expectedUrl);
        QCOMPARE(request->transferTimeout(), 60'000);
        QCOMPARE(request->attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
                 int(QNetworkRequest::AlwaysNetwork));
        // Redirects are the caller's: Qt would carry the Authorization header to any host.
        QCOMPARE(request->attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::ManualRedirectPolicy));
        QCOMPARE(request->rawHeaderList().size(), authorization.isEmpty() ? 0 : 1);
        QCOMPARE(request->rawHeader("Authorization"), authorization);
    }

    void canonicalUuidIsUpperCase()
    {
        QCOMPARE(canonicalUuid(cameraId), QString::fromLatin1(cameraIdText));
        QCOMPARE(uuidFromCanonicalText(QString::fromLatin1(cameraIdText).toLower()), cameraId);
        QVERIFY(!uuidFromCanonicalText(u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG"));
        QVERIFY(!uuidFromCanonicalText(u""));
    }
};

VARNO_TEST_GUILESS_MAIN(TestCameraSource)
#include "test_camera_source.moc"
