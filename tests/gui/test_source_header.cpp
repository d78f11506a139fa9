/*
 * Checks the preview and status line of a settings page's camera header by stepping the restart
 * pause by hand. A test shows the page, which asks for a pause; fireNext() lets that pause end,
 * and only then does a pipeline start and the status text move on from "Connecting…". The fixture
 * shares the pauses, the pipeline records and the source store between the view and the test, so a
 * test can change a field, count the pauses and then count the starts. Starts are polled for,
 * while stops are expected at once.
 */
#include "settings_fixture.h"
#include "support/test_main.h"

#include "net/certificate_trust.h"
#include "settings/certificate_offer.h"
#include "settings/source_editor.h"
#include "settings/source_header.h"
#include "support/hls_test_server.h"
#include "support/http_test_server.h"
#include "support/jpeg_samples.h"
#include "support/test_camera_process.h"
#include "support/tls_front.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

class TestSourceHeader : public QObject
{
    Q_OBJECT

private:
    // Counts the records still marked alive. The size of records() grows with every start and so
    // tells how often a stream was started; this count tells whether one is running now.
    static int alivePipelines(const SettingsFixture& env)
    {
        int alive = 0;
        for (const auto& record : env.pipelines->records())
            alive += record->alive ? 1 : 0;
        return alive;
    }

private Q_SLOTS:
    // Test mode points the standard paths at separate test locations, so nothing here reads or
    // writes the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The pattern matches every message, so any warning fails the running test. Qt forgets the
    // pattern after each test function, which is why it is set in init() and not once in
    // initTestCase().
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // A real camera goes live in the preview at full size, once the pause has passed.
    void previewGoesLive()
    {
        // Declared before the fixture so that it is destroyed after it: the camera outlives the
        // preview that reads from it.
        TestCameraProcess camera;
        QVERIFY(camera.start({QStringLiteral("--size"), QStringLiteral("640x360")}));
        // The tests that wait for a real stream to go live pass true here; the ones that only look
        // at pipeline records leave it out.
        SettingsFixture env(
            {settingsCamera(QStringLiteral("Test"), SourceKind::mjpeg, camera.stream().toString())},
            true);
        const auto view = env.makeView();
        SourceHeader* header = view->editor()->header();
        QCOMPARE(header->statusText(), QStringLiteral("Connecting…"));
        // Comparing the whole list checks two things: that showing the page asks for exactly one
        // pause, and that it has the header's own length.
        QCOMPARE(env.pauses.requested(), QList{SourceHeader::pause});
        QVERIFY(env.pipelines->records().isEmpty());

        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(header->statusText(), QStringLiteral("Live · 640×360"));
        // An empty optional means no limit on the picture size, so the 640×360 above is not scaled
        // down.
        QCOMPARE(header->stream()->maxPixelSize(), std::nullopt);
    }

    // A played stream draws its own pictures; its size comes from the player.
    void playedPreviewShowsItsSize()
    {
        HlsTestServer hls;
        QVERIFY(hls.start(QSize(480, 270)));
        SettingsFixture env({settingsCamera(QStringLiteral("Porch"), SourceKind::player,
                                            hls.playlist().toString())},
                            true);
        const auto view = env.makeView();
        SourceHeader* header = view->editor()->header();
        QVERIFY(env.pauses.fireNext());
        // The player has to fetch a playlist and media before it knows the size, so this waits
        // longer than the five seconds QTRY_COMPARE allows.
        QTRY_COMPARE_WITH_TIMEOUT(header->statusText(), QStringLiteral("Live · 480×270"), 20000);
        QVERIFY(header->stream()->playerReady());
    }

    // Five keystrokes in the address start the stream once, a pause after the last; the name
    // and mirroring never restart it; the token, the kind and the interval do.
    void restartsOncePerPause()
    {
        SettingsFixture env({settingsCamera(QStringLiteral("Porch"), SourceKind::snapshot,
                                            QStringLiteral("http://cam/"))});
        const auto view = env.makeView();
        SourceEditor* editor = view->editor();
        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(env.pipelines->records().size(), 1);

        editor->addressField()->setFocus();
        QTest::keyClicks(editor->addressField(), QStringLiteral("a.jpg"));
        // One pause from showing the page plus one for each of the five keys in "a.jpg" makes six.
        // Each new request replaces the one before, so just one is pending.
        QCOMPARE(env.pauses.requested().size(), 6);
        QCOMPARE(env.pauses.pending(), 1);
        QCOMPARE(env.pipelines->records().size(), 1);
        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(env.pipelines->records().size(), 2);
        QCOMPARE(env.pipelines->records().last()->context.source.url,
                 QStringLiteral("http://cam/a.jpg"));

        QTest::keyClicks(editor->header()->nameField(), QStringLiteral(" door"));
        // Space toggles the focused switch the way a user would. The grid switch below must leave
        // the stream alone too.
        editor->mirrorSwitch()->setFocus();
        QTest::keyClick(editor->mirrorSwitch(), Qt::Key_Space);
        editor->gridSwitch()->setFocus();
        QTest::keyClick(editor->gridSwitch(), Qt::Key_Space);
        // With no pause pending, nothing is left that could start a third pipeline later.
        QCOMPARE(env.pauses.pending(), 0);
        QCOMPARE(env.pipelines->records().size(), 2);

        // The token arrives as a single change, so it asks for one pause, where the typed address
        // asked for five.
        editor->tokenField()->setText(QStringLiteral("secret"));
        QCOMPARE(env.pauses.pending(), 1);
        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(env.pipelines->records().size(), 3);

        // The interval is changed in the store and not through a field, so this shows that the
        // preview follows the store. The lambda runs at once: it copies the source, edits the copy
        // and hands it over.
        env.store->setSource([&] {
            CameraSource changed = env.store->sources().first();
            changed.interval = 5;
            return changed;
        }());
        QCOMPARE(env.pauses.pending(), 1);
    }

    // Another page, or the window going away, stops the preview; showing the page again
    // restarts it after the pause.
    void stopsWhenThePageGoes()
    {
        const CameraSource porch = settingsCamera(QStringLiteral("Porch"));
        SettingsFixture env({porch, settingsCamera(QStringLiteral("Yard"))});
        const auto view = env.makeView();
        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(alivePipelines(env), 1);

        // Hiding must stop the pipeline before the call returns, so the count is compared without
        // waiting. Showing the view again only asks for a pause, so the count stays at 0 until
        // that is fired.
        view->hide();
        QCOMPARE(alivePipelines(env), 0);
        view->show();
        QCOMPARE(alivePipelines(env), 0);
        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(alivePipelines(env), 1);

        view->setPage(SettingsPage::of(env.store->sources().at(1).id));
        QCOMPARE(alivePipelines(env), 0);
        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(alivePipelines(env), 1);
        // The newest record belongs to the latest start, so its name proves that the preview
        // followed the page.
        QCOMPARE(env.pipelines->records().last()->context.source.name, QStringLiteral("Yard"));

        // A wait still running when the page goes never starts anything.
        view->setPage(SettingsPage::of(porch.id));
        view->setPage(SettingsPage::general());
        QCOMPARE(env.pauses.pending(), 0);
        QCOMPARE(alivePipelines(env), 0);
    }

    // A camera with a self-signed certificate: the preview offers it, "Trust This Certificate"
    // stores its fingerprint with the camera, and the preview starts again and goes live.
    void trustingTheCertificateGoesLive()
    {
        const std::optional<TlsFront::Identity> identity =
            TlsFront::makeIdentity(QStringLiteral("camera.local"));
        QVERIFY(identity);
        HttpTestServer server;
        // This picture's size is where the "Live · 320×180" at the end comes from.
        server.route("/snapshot.jpg",
                     HttpTestServer::body(200, flatGreyJpeg(320, 180), "image/jpeg"));
        TlsFront front(server.port(), *identity);
        const CameraSource gate =
            settingsCamera(QStringLiteral("Gate"), SourceKind::snapshot,
                           front.url(server.url(QStringLiteral("/snapshot.jpg"))).toString());
        SettingsFixture env({gate}, true);
        const auto view = env.makeView();
        SourceHeader* header = view->editor()->header();
        CertificateOffer* offer = header->certificateOffer();
        QVERIFY(!offer->isVisible());

        QVERIFY(env.pauses.fireNext());
        QTRY_VERIFY_WITH_TIMEOUT(offer->isVisible(), 15000);
        // Only the beginning is compared; the rest of the message is left open.
        QVERIFY(header->statusText().startsWith(QStringLiteral("SSL handshake failed")));
        // The label shows the readable form, while the camera stores the plain one, so both are
        // derived from the certificate given to the front.
        const QString fingerprint = certificateFingerprint(identity->certificate);
        QCOMPARE(offer->fingerprintLabel()->text(), readableFingerprint(fingerprint));
        QCOMPARE(offer->subjectLabel()->text(), QStringLiteral("camera.local"));
        QCOMPARE(offer->validityLabel()->text(),
                 CertificateOffer::validityText(identity->certificate));

        offer->trustButton()->setFocus();
        QTest::keyClick(offer->trustButton(), Qt::Key_Space);
        // Read back from the camera and again from the saved sources, so a fingerprint that was
        // never saved would fail.
        QCOMPARE(env.camera(gate.id)->certificateSHA256, std::optional(fingerprint));
        QCOMPARE(env.savedSources().first().certificateSHA256, std::optional(fingerprint));
        // The offer goes away with the click, before the pause has ended and the stream has been
        // tried again.
        QVERIFY(!offer->isVisible());

        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE_WITH_TIMEOUT(header->statusText(), QStringLiteral("Live · 320×180"), 15000);
        QVERIFY(!offer->isVisible());
    }

    void statusLine_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<std::optional<QSize>>("resolution");
        QTest::addColumn<QString>("text");

        // Idle reads the same as connecting, so the line does not change when the pause ends and
        // the stream starts.
        QTest::newRow("idle") << Status::idle() << std::optional<QSize>() << "Connecting…";
        QTest::newRow("connecting")
            << Status::connecting() << std::optional<QSize>() << "Connecting…";
        QTest::newRow("live with a size")
            << Status::live() << std::optional<QSize>(QSize(1280, 720)) << "Live · 1280×720";
        QTest::newRow("live, size unknown") << Status::live() << std::optional<QSize>() << "Live";
        // A failure's own message is shown unchanged.
        QTest::newRow("failed") << Status::failed(QStringLiteral("The stream closed."))
                                << std::optional<QSize>() << "The stream closed.";
    }

    // statusText() is static, so no view, fixture or stream is needed here.
    void statusLine()
    {
        QFETCH(Status, status);
        QFETCH(std::optional<QSize>, resolution);
        QFETCH(QString, text);
        QCOMPARE(SourceHeader::statusText(status, resolution), text);
    }
};

VARNO_TEST_MAIN(TestSourceHeader)
#include "test_source_header.moc"
