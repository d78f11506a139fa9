// The device look-ups that local cameras and the settings' device picker rely on.

#include "sources/camera_devices.h"
#include "support/fake_capture_system.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

class TestCameraDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void find_data()
    {
        QTest::addColumn<QStringList>("plugged");
        QTest::addColumn<QString>("defaultID");
        QTest::addColumn<QString>("deviceID");
        QTest::addColumn<QString>("found"); // empty: none

        const QStringList two{QStringLiteral("usb-a"), QStringLiteral("usb-b")};
        QTest::newRow("chosen, connected") << two << QString() << "usb-b"
                                           << "usb-b";
        QTest::newRow("chosen, unplugged, others connected") << two << "usb-a"
                                                             << "usb-gone" << QString();
        QTest::newRow("chosen, nothing connected")
            << QStringList() << QString() << "usb-a" << QString();
        QTest::newRow("default: the system's choice") << two << "usb-b" << QString() << "usb-b";
        QTest::newRow("default: none named, the first listed")
            << two << QString() << QString() << "usb-a";
        QTest::newRow("default: nothing connected")
            << QStringList() << QString() << QString() << QString();
    }

    void find()
    {
        QFETCH(QStringList, plugged);
        QFETCH(QString, defaultID);
        QFETCH(QString, deviceID);
        QFETCH(QString, found);

        FakeCaptureSystem system;
        for (const QString& id : plugged)
            system.plug(fakeCameraDevice(id), id == defaultID);
        const std::optional<CameraDevice> device = CameraDevices::find(deviceID, system);
        QCOMPARE(device ? device->uniqueID : QString(), found);
    }

    void allKeepsTheSystemsOrder()
    {
        FakeCaptureSystem system;
        system.plug(fakeCameraDevice(QStringLiteral("z")));
        system.plug(fakeCameraDevice(QStringLiteral("a")), true);
        QList<QString> ids;
        for (const CameraDevice& device : CameraDevices::all(system))
            ids.append(device.uniqueID);
        QCOMPARE(ids, (QList<QString>{QStringLiteral("z"), QStringLiteral("a")}));
    }

    void highFormat_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("chosen"); // empty: none

        QTest::newRow("largest that fits in 1080p")
            << QStringList{"640x480@30", "1920x1080@30", "1280x720@30"} << "1920x1080@30";
        QTest::newRow("larger than 1080p is passed over")
            << QStringList{"3840x2160@30", "1280x720@30", "2592x1944@15"} << "1280x720@30";
        QTest::newRow("best frame rate of that size")
            << QStringList{"1280x720@10", "1280x720@60", "1280x720@30"} << "1280x720@60";
        QTest::newRow("wider than 1920 but not taller")
            << QStringList{"2560x720@30", "1280x960@30"} << "1280x960@30";
        QTest::newRow("nothing fits: the smallest")
            << QStringList{"3840x2160@30", "2560x1440@30"} << "2560x1440@30";
        QTest::newRow("no formats") << QStringList() << QString();
    }

    void highFormat()
    {
        QFETCH(QStringList, formats);
        QFETCH(QString, chosen);

        const std::optional<CameraFormat> format =
            CameraDevices::highFormat(fakeCameraDevice(QString(), formats).formats);
        const QString text = format ? QStringLiteral("%1x%2@%3")
                                          .arg(format->resolution.width())
                                          .arg(format->resolution.height())
                                          .arg(format->maxFrameRate)
                                    : QString();
        QCOMPARE(text, chosen);
    }
};

VARNO_TEST_GUILESS_MAIN(TestCameraDevices)
#include "test_camera_devices.moc"
