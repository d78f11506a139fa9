/*
 * Drives the dialog that searches the network for ONVIF cameras, from the sent probe to a stored
 * source and a playing stream. A fake device on this machine answers the probes and later
 * requests, and its options choose what it says or gets wrong. Tests that walk through a search
 * step by step hold its timers in ManualDelays and fire them by hand, while network answers are
 * still awaited through the event loop. A device must be listening before the search starts, or it
 * misses the first probe. Each test builds its own settings store, so sources added in one do not
 * reach the next.
 */
#include "../gui/settings_fixture.h"
#include "popover/single_view.h"
#include "settings/cameras_on_network_dialog.h"
#include "settings/sidebar.h"
#include "stream/pipeline.h"
#include "support/fake_onvif_device.h"
#include "support/rtsp_server_process.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

FakeOnvifDevice::Options deviceWith(const QUrl& stream)
{
    FakeOnvifDevice::Options options;
    QUrl sub = stream;
    sub.setPath(QStringLiteral("/cam"));
    options.profiles = {{QStringLiteral("main"), QSize(1920, 1080), stream.toString(), true},
                        {QStringLiteral("sub"), QSize(640, 360), sub.toString(), false}};
    return options;
}

QStringList rows(const QTreeWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        texts.append((item->text(0) + u' ' + item->text(1)).trimmed());
    }
    return texts;
}

// With VARNO_SCREENSHOTS naming a folder, the newcomer's path leaves a picture of each step there
// to look at.
void keepScreenshot(QWidget* widget, const char* step)
{
    // Unset and empty both mean no pictures. The folder must already exist, as save() does not
    // create it, and a failed save does not fail the test.
    const QString folder = qEnvironmentVariable("VARNO_SCREENSHOTS");
    if (!folder.isEmpty())
        widget->grab().save(QStringLiteral("%1/%2.png").arg(folder, QLatin1String(step)));
}

} // namespace

class TestCamerasOnNetwork : public QObject
{
    Q_OBJECT

private:
    // Deletes the folder, and the clip in it, when the test object goes, so the clip lasts for the
    // whole run.
    QTemporaryDir dir_;
    QString clip_;

    // Runs the search to its end: the repeated probe, then the end of listening.
    static void endSearch(ManualDelays& delays)
    {
        // The order matters: the first delay repeats the probe and the second ends the listening.
        // A failed QVERIFY here is recorded but returns only from this helper, so the calling test
        // carries on.
        QVERIFY(delays.fireNext());
        QVERIFY(delays.fireNext());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before the tests. The size given here is the one the played frame is compared
        // with at the end of addsTheCameraAndItPlays.
        clip_ = dir_.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(RtspServerProcess::makeClip(clip_, QSize(640, 360), 15, 30));
    }
    // Runs before each test function and each data row, because QTest forgets the pattern once a
    // test function ends. The negative lookahead matches any warning except the two named ones,
    // and its closing $ excuses those only when they are the whole message.
    void init()
    {
        // The offscreen platform cannot do what dialogs ask of a window system.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(
            "^(?!This plugin does not support (raise\\(\\)|propagateSizeHints\\(\\))$)")));
    }

    void theAddMenuOpensTheDialog()
    {
        SettingsFixture fixture;
        const auto view = fixture.makeView();
        QMenu* menu = view->sidebar()->addButton()->menu();
        const QList<QAction*> actions = menu->actions();
        // The search entry stands last, set apart by a separator; other tests rely on that place
        // when they trigger actions().last().
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QCOMPARE(actions.last()->text(), QStringLiteral("Find Cameras on This Network…"));
        actions.last()->trigger();
        QVERIFY(view->camerasDialog());
        QCOMPARE(view->camerasDialog()->windowTitle(), QStringLiteral("Cameras on This Network"));
        QCOMPARE(view->camerasDialog()->status()->text(), QStringLiteral("Searching…"));
        QCOMPARE(view->camerasDialog()->addressField()->placeholderText(),
                 QStringLiteral("Or type a camera's address, e.g. 192.168.1.64"));
        view->camerasDialog()->close();
    }

    // Two answers to each of two probes, and one row.
    void listsTheCameraOnce()
    {
        FakeOnvifDevice::Options options = deviceWith(QUrl("rtsp://127.0.0.1/x"));
        options.answersPerProbe = 2;
        FakeOnvifDevice device(options);
        // Must come before search(), or the first probe would find nobody listening.
        QVERIFY(device.listenForProbes());
        SettingsFixture fixture;
        ManualDelays delays;
        CamerasOnNetworkDialog dialog(*fixture.store, delays.factory());
        dialog.search();
        QCOMPARE(dialog.status()->text(), QStringLiteral("Searching…"));
        QVERIFY(!dialog.searchAgainButton()->isEnabled());
        QTRY_COMPARE(rows(dialog.list()), QStringList{"Front Door — PC-1 (127.0.0.1)"});
        // Sends the second probe. The device answers it twice as well, so four answers in all must
        // fold into one row.
        QVERIFY(delays.fireNext());
        QTRY_COMPARE(device.probesAnswered(), 2);
        // A second row that never comes cannot be polled for, so late duplicates get a fixed time
        // to arrive before the rows are compared again.
        QTest::qWait(100);
        QCOMPARE(rows(dialog.list()), QStringList{"Front Door — PC-1 (127.0.0.1)"});
        // Ends the listening. With a camera found the status goes blank, and the search can be
        // started again.
        QVERIFY(delays.fireNext());
        QCOMPARE(dialog.status()->text(), QString());
        QVERIFY(dialog.searchAgainButton()->isEnabled());
        QVERIFY(dialog.addButton()->isEnabled());
        // Nothing went to the device's own address: the row was only listed.
        QVERIFY(device.requests().isEmpty());
    }

    void noneAnswered()
    {
        SettingsFixture fixture;
        ManualDelays delays;
        CamerasOnNetworkDialog dialog(*fixture.store, delays.factory());
        dialog.search();
        endSearch(delays);
        QCOMPARE(dialog.status()->text(),
                 QStringLiteral("No cameras answered. A camera must be on this network with "
                                "ONVIF turned on."));
        QVERIFY(!dialog.addButton()->isEnabled());
        // Typed text alone enables the button, with no row in the list. It is never clicked here,
        // so nothing is sent to that address.
        dialog.addressField()->setText(QStringLiteral("192.168.1.64"));
        QVERIFY(dialog.addButton()->isEnabled());
    }

    // Real cameras answer only in the 2005/04 namespace, and only to the probe they were sent; a
    // client that took other answers would list what no camera sends.
    void answersNotToItsProbeAreIgnored_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("later namespace")
            << int(FakeOnvifDevice::Options::ProbeAnswer::laterNamespace);
        QTest::newRow("another RelatesTo")
            << int(FakeOnvifDevice::Options::ProbeAnswer::otherRelatesTo);
    }

    void answersNotToItsProbeAreIgnored()
    {
        QFETCH(int, answer);
        FakeOnvifDevice::Options options = deviceWith(QUrl("rtsp://127.0.0.1/x"));
        options.probeAnswer = FakeOnvifDevice::Options::ProbeAnswer(answer);
        FakeOnvifDevice device(options);
        QVERIFY(device.listenForProbes());
        SettingsFixture fixture;
        ManualDelays delays;
        CamerasOnNetworkDialog dialog(*fixture.store, delays.factory());
        dialog.search();
        // Shows that the device did answer; the wait after it lets the answer be read. Without
        // both, an empty list would prove nothing. The status is then the same as when nobody
        // answers.
        QTRY_COMPARE(device.probesAnswered(), 1);
        QTest::qWait(200);
        endSearch(delays);
        QCOMPARE(dialog.list()->topLevelItemCount(), 0);
        QCOMPARE(dialog.status()->text(),
                 QStringLiteral("No cameras answered. A camera must be on this network with "
                                "ONVIF turned on."));
    }

    // Any host can answer a probe in a camera's name. A row whose device service is elsewhere
    // says where, and who answered, so that a forged answer does not pass for the camera.
    void anAnswerForAnotherHostSaysWhoAnswered()
    {
        FakeOnvifDevice::Options options = deviceWith(QUrl("rtsp://127.0.0.1/x"));
        options.probeAnswer = FakeOnvifDevice::Options::ProbeAnswer::otherHost;
        FakeOnvifDevice device(options);
        QVERIFY(device.listenForProbes());
        SettingsFixture fixture;
        ManualDelays delays;
        CamerasOnNetworkDialog dialog(*fixture.store, delays.factory());
        dialog.search();
        QTRY_COMPARE(
            rows(dialog.list()),
            QStringList{"Front Door — PC-1 (camera at 192.0.2.1, answered from 127.0.0.1)"});
        endSearch(delays);
    }

    void rowText_data()
    {
        QTest::addColumn<QString>("xaddrs");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("row");
        QTest::newRow("on the host that answered") << "http://192.168.1.64/onvif/device_service"
                                                   << "192.168.1.64"
                                                   << "Front Door — PC-1 (192.168.1.64)";
        QTest::newRow("another host")
            << "http://10.0.0.9/onvif/device_service"
            << "192.168.1.20"
            << "Front Door — PC-1 (camera at 10.0.0.9, answered from 192.168.1.20)";
        // The sender's own address wins though it comes second in the list, and the row leaves out
        // its port 8000.
        QTest::newRow("another host first, its own second")
            << "https://10.0.0.9/onvif/device_service http://192.168.1.20:8000/onvif/device_service"
            << "192.168.1.20"
            << "Front Door — PC-1 (192.168.1.20)";
        // A host name does not count as the sender's address, so the row shows both.
        QTest::newRow("a host name")
            << "http://cam.example/onvif/device_service"
            << "192.168.1.20"
            << "Front Door — PC-1 (camera at cam.example, answered from 192.168.1.20)";
    }

    void rowText()
    {
        QFETCH(QString, xaddrs);
        QFETCH(QString, sender);
        QFETCH(QString, row);
        // Goes into RelatesTo and also into the list of sent probes given to readProbeMatch; the
        // two must agree for the answer to be taken.
        const QString id = QStringLiteral("urn:uuid:0f4a2b1c-0000-4000-8000-000000000002");
        // The row's title comes from the scopes: name/Front%20Door is decoded to "Front Door" and
        // hardware/PC-1 follows the dash. XAddrs may hold several addresses parted by spaces.
        const QByteArray datagram =
            "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
            "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
            "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header><a:RelatesTo>" +
            id.toUtf8() +
            "</a:RelatesTo></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch><d:Scopes>"
            "onvif://www.onvif.org/name/Front%20Door onvif://www.onvif.org/hardware/PC-1"
            "</d:Scopes><d:XAddrs>" +
            xaddrs.toUtf8() + "</d:XAddrs></d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";
        const std::optional<DiscoveredDevice> device =
            readProbeMatch(datagram, QHostAddress(sender), {id});
        QVERIFY(device);
        QCOMPARE(CamerasOnNetworkDialog::rowText(*device), row);
    }

    void aStoredCameraSaysAdded()
    {
        FakeOnvifDevice device(deviceWith(QUrl("rtsp://127.0.0.1/x")));
        QVERIFY(device.listenForProbes());
        CameraSource stored = settingsCamera(QStringLiteral("Door"), SourceKind::ffmpeg);
        // The link to the device service marks the row as added. The names differ, "Door" in the
        // store and "Front Door" in the row, so a match by name would fail here.
        stored.onvif = OnvifLink{device.deviceService().toString(), "main", false};
        SettingsFixture fixture({stored});
        ManualDelays delays;
        CamerasOnNetworkDialog dialog(*fixture.store, delays.factory());
        dialog.search();
        QTRY_COMPARE(rows(dialog.list()), QStringList{"Front Door — PC-1 (127.0.0.1) Added"});
        // The list changes while the dialog is open.
        fixture.store->setSources({});
        // Compared at once, without QTRY: the row has to change within setSources, before the
        // event loop runs again.
        QCOMPARE(rows(dialog.list()), QStringList{"Front Door — PC-1 (127.0.0.1)"});
        fixture.store->setSources({stored});
        QCOMPARE(rows(dialog.list()), QStringList{"Front Door — PC-1 (127.0.0.1) Added"});
    }

    // The newcomer's path: + → "Find Cameras on This Network…" → the row → the password →
    // "Add Camera", with the camera's clock 90 minutes off; the camera then plays.
    void addsTheCameraAndItPlays()
    {
        RtspServerProcess rtsp;
        // The password holds characters that have a meaning in a URL, so it survives only if it is
        // percent-encoded in the stored addresses, as p%40ss%3A%2F%25.
        QVERIFY(rtsp.start(clip_, QStringLiteral("admin"), QStringLiteral("p@ss:/%")));
        FakeOnvifDevice::Options options = deviceWith(rtsp.address());
        options.password = QStringLiteral("p@ss:/%");
        options.clockOffsetSeconds = -90 * 60;
        FakeOnvifDevice device(options);
        QVERIFY(device.listenForProbes());

        SettingsFixture fixture;
        const auto view = fixture.makeView();
        view->sidebar()->addButton()->menu()->actions().last()->trigger();
        CamerasOnNetworkDialog* dialog = view->camerasDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->list()->topLevelItemCount(), 1);
        keepScreenshot(view.get(), "1-settings");
        keepScreenshot(dialog, "2-found");
        dialog->userField()->setText(QStringLiteral("admin"));
        dialog->passwordField()->setText(options.password);
        keepScreenshot(dialog, "3-password");
        QVERIFY(dialog->addButton()->isDefault());
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        // The dialog goes away by itself after success, so the dialog pointer must not be used
        // below this line.
        QTRY_VERIFY(!view->camerasDialog());

        QCOMPARE(fixture.store->sources().size(), 1);
        const CameraSource added = fixture.store->sources().last();
        QCOMPARE(fixture.store->selectedID(), added.id);
        QCOMPARE(view->sidebar()->selectedCamera(), added.id);
        // What was written to the settings must equal what the store holds in memory.
        const QList<CameraSource> saved = fixture.savedSources();
        QCOMPARE(saved.last(), added);
        QCOMPARE(added.name, QStringLiteral("Front Door"));
        QCOMPARE(added.kind, SourceKind::ffmpeg);
        QCOMPARE(added.onvif->device, device.deviceService().toString());
        QCOMPARE(added.onvif->profile, QStringLiteral("main"));
        QVERIFY(added.onvif->ptz);
        // Both addresses need the login. StrictMode rejects a malformed URL, for instance one with
        // a bare % in it, and the user name would then come back empty.
        for (const QString& address : {added.url, added.gridURL}) {
            const QUrl url(address, QUrl::StrictMode);
            QCOMPARE(url.userName(), QStringLiteral("admin"));
            // Decoding once must give the typed password back. Had it been encoded twice, p%2540ss
            // would decode to p%40ss and fail.
            QCOMPARE(QUrl::fromPercentEncoding(url.password(QUrl::FullyEncoded).toUtf8()),
                     options.password);
            QCOMPARE(url.port(), rtsp.address().port());
        }

        // Playback uses real delays and a real pipeline. The controller is declared before the
        // view that points to it, so the view is destroyed first.
        StreamController stream(nullptr, fixture.settings, realDelays(), makePipeline);
        SingleView single(&stream);
        single.show();
        stream.start(added);
        // Opening a real stream can outlast the five seconds QTRY allows by default.
        QTRY_COMPARE_WITH_TIMEOUT(stream.status(), Status::live(), 20000);
        QCOMPARE(stream.frame().size(), QSize(640, 360));
        QTest::qWait(300);
        keepScreenshot(view.get(), "4-added");
        keepScreenshot(&single, "5-playing");
        stream.stop();
    }

    void failuresStayInTheDialog_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("streamHost");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("added");
        // The last column is how many sources the store holds afterwards: a refused login adds
        // none, while a stream on another host is still added, without its password.
        QTest::newRow("wrong password") << "wrong"
                                        << "127.0.0.1"
                                        << "The camera refused the user name or password." << 0;
        QTest::newRow("another host")
            << "s3cret"
            << "192.0.2.9"
            << "The camera named another host for its stream; add its password there by hand." << 1;
    }

    void failuresStayInTheDialog()
    {
        QFETCH(QString, password);
        QFETCH(QString, streamHost);
        QFETCH(QString, status);
        QFETCH(int, added);
        // This device never listens for probes, so it can be reached only through the typed
        // address and port.
        FakeOnvifDevice device(deviceWith(QUrl(QStringLiteral("rtsp://%1/s").arg(streamHost))));
        SettingsFixture fixture;
        const auto view = fixture.makeView();
        view->findCameras();
        CamerasOnNetworkDialog* dialog = view->camerasDialog();
        // Typed: wins over any row.
        dialog->addressField()->setText(QStringLiteral("127.0.0.1:%1").arg(device.port()));
        dialog->userField()->setText(QStringLiteral("admin"));
        dialog->passwordField()->setText(password);
        dialog->addButton()->click();
        QTRY_COMPARE(dialog->status()->text(), status);
        // The dialog stays open even in the row where a camera was added, so that the message can
        // be read.
        QVERIFY(view->camerasDialog());
        QCOMPARE(fixture.store->sources().size(), added);
        if (added) {
            // With no probe answer to supply "Front Door", the name comes from what the device
            // says when asked directly.
            QCOMPARE(fixture.store->sources().last().name, QStringLiteral("Acme Dome 4"));
            QVERIFY(!fixture.store->sources().last().url.contains(u'@'));
        }
        dialog->close();
    }
};

// Q_OBJECT in a .cpp file needs its .moc file included below the complete class.
VARNO_TEST_MAIN(TestCamerasOnNetwork)
#include "test_cameras_on_network.moc"
