/*
 * Drives the settings window's camera page as a user would and checks what ends up in the camera
 * store, the settings file and the keyring. A test builds a fixture from camera records, makes the
 * view from it, then types, clicks or presses keys in the editor's fields. Typed text changes the
 * record in memory at once but is written out only when the fixture fires the typing pause or the
 * user leaves the field, whereas pickers and switches are saved without a pause. Keyring and
 * network answers arrive later, so those checks wait with the QTRY macros. One fake Home Assistant
 * server serves the whole run.
 */
#include "settings_fixture.h"
#include "support/test_main.h"

#include "homeassistant/session.h"
#include "net/certificate_trust.h"
#include "settings/certificate_offer.h"
#include "settings/device_picker.h"
#include "settings/home_assistant_picker.h"
#include "settings/interval_stepper.h"
#include "settings/sidebar.h"
#include "settings/sidebar_model.h"
#include "settings/source_editor.h"
#include "settings/source_header.h"
#include "support/fake_home_assistant.h"
#include "support/tls_front.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

// Lets the enum travel in a QVariant, which the addColumn and QFETCH calls for the kind columns
// need. It has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(SourceKind)

namespace {

// Builds one entry of the fake server's state list. Without a name the attributes object is left
// out altogether, so the entity has no friendly name rather than an empty one.
QJsonObject state(const QString& entity, const QString& name = {})
{
    QJsonObject object{{QStringLiteral("entity_id"), entity},
                       {QStringLiteral("state"), QStringLiteral("idle")}};
    if (!name.isEmpty())
        object.insert(QStringLiteral("attributes"),
                      QJsonObject{{QStringLiteral("friendly_name"), name}});
    return object;
}

// Takes the texts in display order, so a comparison checks the order of the entries too. A
// separator counts as an item and gives an empty text.
QStringList items(const QComboBox* picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

// Visible to the user: the widget and the form row it sits in.
bool shown(const QWidget* widget)
{
    // Asks whether the widget would be visible if its window were, so a hidden row around it gives
    // false even when the widget itself was never hidden, and the window need not be on screen.
    return widget->isVisibleTo(widget->window());
}

} // namespace

// The tests share the server but not the fixture: every test makes its own, with its own store,
// keyring and list of cameras. Only the server's request count carries over, so tests that use it
// compare with a count taken beforehand.
class TestSourceEditor : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object. Its port is known only after listen(), so cameras that use
    // its address are made inside the tests.
    FakeHomeAssistant server_;

    // A null url means the fake server's own address. The test is isNull(), not isEmpty(), so an
    // empty but non-null text would be kept as the camera's address.
    CameraSource homeAssistantCamera(const QString& url = {}) const
    {
        CameraSource camera = settingsCamera(QStringLiteral("Garden"), SourceKind::homeassistant,
                                             url.isNull() ? server_.baseURL().toString() : url);
        return camera;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A failure here ends the run before any test, since the Home Assistant tests would have
        // nothing to talk to.
        QVERIFY(server_.listen());
    }
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // Set again before each data row, because a row of homeAssistantMessages empties the list.
        // The light must be left out of the picker, and Porch comes before Driveway here while the
        // picker is expected to list Driveway first, so the order has to come from sorting and not
        // from the server.
        server_.setStates({state(QStringLiteral("camera.porch"), QStringLiteral("Porch")),
                           state(QStringLiteral("light.hall")),
                           state(QStringLiteral("camera.drive"), QStringLiteral("Driveway"))});
    }

    // A null url stands for the fake server's address. The picker column holds the complete
    // expected list, which starts with "Choose…" in every row, whether or not anything was loaded.
    void homeAssistantMessages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("empty"); // the server has no entities
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("picker");

        const QStringList choose{QStringLiteral("Choose…")};
        // The text has a host and a port but no scheme, and is expected to be treated as if no
        // address had been entered. The token is given so that its absence cannot be the reason
        // for the message.
        QTest::newRow("no address, a token")
            << "homeassistant.local:8123"
            << "test-token" << false << "Enter the address first" << choose;
        QTest::newRow("no token") << QString() << QString() << false << "Paste the token first"
                                  << choose;
        QTest::newRow("loaded") << QString() << "test-token" << false << QString()
                                << QStringList{"Choose…", "Driveway", "Porch"};
        QTest::newRow("no cameras")
            << QString() << "test-token" << true << "No cameras found" << choose;
        // The server answers this one, so the row goes through "Loading…" first and the error
        // replaces it, unlike the two rows that are refused before a request.
        QTest::newRow("rejected") << QString() << "wrong" << false
                                  << "Not authorized (HTTP 401). A token or username/password is "
                                     "needed."
                                  << choose;
    }

    // The refresh button's outcomes, shown beside the picker; "Loading…" while it runs.
    void homeAssistantMessages()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(bool, empty);
        QFETCH(QString, message);
        QFETCH(QStringList, picker);

        // Done before the view exists, so no list can have been fetched with the entities from
        // init().
        if (empty)
            server_.setStates({});
        SettingsFixture env({homeAssistantCamera(url)});
        const auto view = env.makeView();
        HomeAssistantPicker* row = view->editor()->homeAssistantPicker();
        QVERIFY(shown(row));
        // No typing pause is fired between this and the click, so the load has to work with a
        // token that was entered a moment ago.
        view->editor()->tokenField()->setText(token);

        QTest::mouseClick(row->loadButton(), Qt::LeftButton);
        // True for the three rows that get as far as a request. The one row with its own url is
        // refused for its address and the one without a token for that, and both skip the
        // "Loading…" check.
        const bool loads = !token.isEmpty() && url.isEmpty();
        if (loads)
            QCOMPARE(row->message(), QStringLiteral("Loading…"));
        QTRY_COMPARE(row->message(), message);
        QCOMPARE(items(row->picker()), picker);
        // "Choose…" is always the first entry, so a size of 1 means no cameras and nothing to add;
        // the loaded row has 3 entries and enables the button.
        QCOMPARE(row->addAllButton()->isEnabled(), picker.size() > 1);
    }

    // With a stored token the list loads as the page opens; the stored entity shows as its id
    // until then, and under its name after.
    void homeAssistantListLoadsWithTheStoredToken()
    {
        CameraSource camera = homeAssistantCamera();
        camera.entity = QStringLiteral("camera.drive");
        // On the same server but with no token in the keyring, so the missing token is the one
        // thing that can keep its list from loading later on.
        CameraSource other = homeAssistantCamera();
        SettingsFixture env({camera, other});
        // Seeded before the view is made, because the page reads the token as it opens.
        env.keychain->seed(canonicalUuid(camera.id), QStringLiteral("test-token"));
        const int before = server_.requestCount("/api/states");

        const auto view = env.makeView();
        HomeAssistantPicker* row = view->editor()->homeAssistantPicker();
        // Checked before the event loop can deliver the list, so the picker has just the stored id
        // to show.
        QCOMPARE(row->picker()->currentText(), QStringLiteral("camera.drive"));
        QTRY_COMPARE(row->picker()->currentText(), QStringLiteral("Driveway"));
        QCOMPARE(items(row->picker()), (QStringList{"Choose…", "Driveway", "Porch"}));
        QCOMPARE(row->message(), QString());
        // Exactly one request: opening the page must not load the list twice.
        QCOMPARE(server_.requestCount("/api/states"), before + 1);

        // Without a stored token nothing loads and nothing is said.
        view->setPage(SettingsPage::of(other.id));
        // Lets work queued by the page change run, so that a request started by mistake has a
        // chance to show up.
        QCoreApplication::processEvents();
        // The picker is fetched again through the view because the page change replaced the
        // editor; row still points into the old one.
        QCOMPARE(view->editor()->homeAssistantPicker()->message(), QString());
        QCOMPARE(server_.requestCount("/api/states"), before + 1);
    }

    // A Home Assistant server with a self-signed certificate: the list of its cameras is the
    // first thing that fails, so the certificate is offered from there, and once trusted the list
    // loads.
    void homeAssistantCertificateOfferedFromTheList()
    {
        // Making the identity can fail, so the optional is checked before it is dereferenced.
        const std::optional<TlsFront::Identity> identity =
            TlsFront::makeIdentity(QStringLiteral("homeassistant.local"));
        QVERIFY(identity);
        // The front takes TLS connections with that certificate and passes them on to the plain
        // server's port, so the same fake entities are reached through https.
        TlsFront front(server_.baseURL().port(), *identity);
        const CameraSource camera = homeAssistantCamera(front.url(server_.baseURL()).toString());
        SettingsFixture env({camera});
        env.keychain->seed(canonicalUuid(camera.id), QStringLiteral("test-token"));

        const auto view = env.makeView();
        HomeAssistantPicker* row = view->editor()->homeAssistantPicker();
        CertificateOffer* offer = view->editor()->header()->certificateOffer();
        // The keyring read, the request and the failed handshake all have to happen first, which
        // is why this waits longer than the default five seconds. Nothing is clicked: opening the
        // page with a stored token is enough to bring up the offer.
        QTRY_VERIFY_WITH_TIMEOUT(offer->isVisible(), 15000);
        QVERIFY(row->message().startsWith(QStringLiteral("SSL handshake failed")));
        // The certificate offered must be the very one the server presented, since its fingerprint
        // is what the camera will trust.
        QCOMPARE(offer->certificate(), identity->certificate);

        offer->trustButton()->click();
        // Compared without waiting: the click writes the fingerprint into the camera's record at
        // once, before the list is asked for again.
        QCOMPARE(env.camera(camera.id)->certificateSHA256,
                 std::optional(certificateFingerprint(identity->certificate)));
        // The test does not press the refresh button again, so trusting the certificate must start
        // the new load by itself.
        QTRY_COMPARE_WITH_TIMEOUT(items(row->picker()),
                                  (QStringList{"Choose…", "Driveway", "Porch"}), 15000);
        QCOMPARE(row->message(), QString());
        // Qt warns when it closes a kept-alive TLS connection in its thread-local cache at exit.
        HomeAssistant::detail::session().clearConnectionCache();
    }

    // "Choose…" stores the empty text, not an absent entity; a camera stores its id; the name
    // the user gave stays.
    void choosingAnEntity()
    {
        SettingsFixture env({homeAssistantCamera()});
        // Seeded after the fixture is made because the id is read back from its store, but still
        // before the view, which reads the token on opening.
        env.keychain->seed(canonicalUuid(env.store->sources().first().id),
                           QStringLiteral("test-token"));
        const auto view = env.makeView();
        QComboBox* picker = view->editor()->homeAssistantPicker()->picker();
        // Waits for "Choose…", Driveway and Porch. Before that the keys below would have no camera
        // to move to.
        QTRY_COMPARE(picker->count(), 3);

        picker->setFocus();
        // With no entity stored the picker stands on "Choose…", so one step down lands on
        // Driveway, whose id is camera.drive.
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(env.store->sources().first().entity, std::optional<QString>("camera.drive"));
        QCOMPARE(env.store->sources().first().name, QStringLiteral("Garden"));
        QTest::keyClick(picker, Qt::Key_Home);
        // The optional holds an empty string here, which does not compare equal to an empty
        // optional.
        QCOMPARE(env.store->sources().first().entity, std::optional<QString>(QString()));
        // The saved list already agrees although no typing pause was fired: a choice in the picker
        // does not wait for one.
        QCOMPARE(env.savedSources().first().entity, std::optional<QString>(QString()));
    }

    // A list that comes back after its page has gone changes nothing (and touches nothing that
    // is gone: the sanitizers watch).
    void lateListAfterThePageHasGone()
    {
        // Compared as a whole at the end, so a change to any field that the record's comparison
        // covers would show.
        const CameraSource camera = homeAssistantCamera();
        SettingsFixture env({camera, settingsCamera(QStringLiteral("Other"))});
        const auto view = env.makeView();
        view->editor()->tokenField()->setText(QStringLiteral("test-token"));
        const int before = server_.requestCount("/api/states");
        // Called directly instead of clicking, with the page change right after it, so the answer
        // cannot arrive while the page is still there.
        view->editor()->homeAssistantPicker()->load();
        view->setPage(SettingsPage::general());
        // Waits until the server has seen the request; otherwise the test could end before there
        // was any late answer to handle.
        QTRY_COMPARE(server_.requestCount("/api/states"), before + 1);
        // Gives the answer time to come back to this side. There is no visible result to wait for,
        // since nothing is supposed to happen.
        QTest::qWait(50);
        QCOMPARE(env.store->sources().first(), camera);
    }

    // One camera per entity that no camera shows yet, at the same address, named after the
    // entity, with the same token stored for each.
    void addAllCameras()
    {
        CameraSource camera = homeAssistantCamera();
        // Already shown by another camera at the same address, written with a trailing slash.
        CameraSource porch = homeAssistantCamera(server_.baseURL().toString() + "/");
        // Porch is covered only if the two addresses count as equal despite the slash; compared as
        // plain text they would differ, and a second Porch would be added.
        porch.entity = QStringLiteral("camera.porch");
        // The same entity on another server does not count.
        CameraSource elsewhere = homeAssistantCamera(QStringLiteral("http://other.local:8123"));
        // Driveway is shown here, but by a camera on another host, so it still has to be added for
        // this server.
        elsewhere.entity = QStringLiteral("camera.drive");
        SettingsFixture env({camera, porch, elsewhere});
        const auto view = env.makeView();
        // The trailing newline, as a paste may bring, must not reach the keyring: the token stored
        // for the new camera is compared without it.
        view->editor()->tokenField()->setText(QStringLiteral("test-token\n"));
        HomeAssistantPicker* row = view->editor()->homeAssistantPicker();
        // No list has been loaded yet, so there is nothing to add even though the address and the
        // token are filled in.
        QVERIFY(!row->addAllButton()->isEnabled());
        row->load();
        QTRY_VERIFY(row->addAllButton()->isEnabled());

        QTest::mouseClick(row->addAllButton(), Qt::LeftButton);

        const QList<CameraSource> saved = env.savedSources();
        // Three cameras plus one. Of the server's two camera entities, camera.porch is already
        // covered and camera.drive is not, and light.hall is no camera.
        QCOMPARE(saved.size(), 4);
        const CameraSource added = saved.last();
        QCOMPARE(added.kind, SourceKind::homeassistant);
        QCOMPARE(added.name, QStringLiteral("Driveway"));
        // The new camera takes the address as written in the camera being edited, not in the
        // spelling with the slash that porch uses.
        QCOMPARE(added.url, camera.url);
        QCOMPARE(added.entity, std::optional<QString>("camera.drive"));
        // The record is there at once, but the keyring write finishes later, so only this check
        // waits.
        QTRY_COMPARE(env.keychain->items().value(canonicalUuid(added.id)),
                     QStringLiteral("test-token"));
        // The editor stays on its camera, which keeps its own settings.
        QCOMPARE(view->editor()->camera(), camera.id);
        QCOMPARE(saved.first(), camera);

        // A second press finds nothing missing.
        QTest::mouseClick(row->addAllButton(), Qt::LeftButton);
        // The list in the picker is still the one loaded before, so the button has to compare it
        // with the store again, where Driveway now has a camera.
        QCOMPARE(env.store->sources().size(), 4);
    }

    // The field keeps what was typed, spaces and newline included, and trimming happens on the way
    // to the keyring. Clearing removes the keyring entry instead of storing an empty token.
    void tokenIsSavedTrimmedAndDeletedWhenCleared()
    {
        const CameraSource camera = settingsCamera(QStringLiteral("Porch"));
        SettingsFixture env({camera});
        const auto view = env.makeView();
        QLineEdit* token = view->editor()->tokenField();
        // The keyring files a token under the camera's id, so renaming the camera or changing its
        // address leaves the token where it is.
        const QString account = canonicalUuid(camera.id);

        token->setFocus();
        token->insert(QStringLiteral("  abc123 \n"));
        QCOMPARE(token->text(), QStringLiteral("  abc123 \n"));
        // Fires the pending typing wait by hand, so the test does not depend on real time.
        env.pauseTyping();
        QTRY_COMPARE(env.keychain->items().value(account), QStringLiteral("abc123"));

        token->clear();
        env.pauseTyping();
        // Looks for the key itself, because value() would return an empty string both for a
        // missing entry and for an empty token.
        QTRY_VERIFY(!env.keychain->items().contains(account));
        QVERIFY(!shown(view->editor()->tokenError()));
    }

    // The token field starts with the stored token, and showing it stores nothing.
    void tokenLoadsWhenThePageShows()
    {
        const CameraSource camera = settingsCamera(QStringLiteral("Porch"));
        SettingsFixture env({camera});
        env.keychain->seed(canonicalUuid(camera.id), QStringLiteral("stored"));
        const auto view = env.makeView();
        QTRY_COMPARE(view->editor()->tokenField()->text(), QStringLiteral("stored"));
        // Filling the field from the keyring changes its text just as typing does, so a save set
        // off by that change would be counted here.
        QCOMPARE(env.keychain->writes(), 0);
        QCOMPARE(env.keychain->deletes(), 0);
    }

    // A keyring that does not answer in time must not cost the stored token: the empty field of
    // an unanswered read is not a user's clearing. The field says why it is empty, and shows the
    // token once the keyring answers after all.
    void unansweredReadKeepsTheStoredToken()
    {
        // Shortens the time a read may take to 50 ms, so the silence shows quickly. The limits are
        // static and outlive this test, hence the guard below.
        Keychain::setResponseLimits(std::chrono::milliseconds(50), std::chrono::minutes(1));
        const CameraSource camera = settingsCamera(QStringLiteral("Porch"));
        SettingsFixture env({camera});
        env.keychain->seed(canonicalUuid(camera.id), QStringLiteral("stored"));
        // Held before the view is made, so that the page's very first read goes unanswered.
        env.keychain->hold();
        // Also when a check fails: a held keyring would stall every later test.
        const auto restore = qScopeGuard([&] {
            // The guard is declared after env, so it runs while env still exists, and before the
            // view, so the view is gone by then.
            env.keychain->release();
            Keychain::setResponseLimits(Keychain::defaultAnswerLimit,
                                        Keychain::defaultUnavailablePause);
        });
        const auto view = env.makeView();
        QLabel* silence = view->editor()->keyringSilence();
        QTRY_VERIFY(shown(silence));
        QCOMPARE(silence->text(), QStringLiteral("The keyring did not answer."));
        // The field is empty because the token is unknown, and the line about the keyring says so.
        // The separate error line stays hidden, since no save has failed.
        QCOMPARE(view->editor()->tokenField()->text(), QString());
        QVERIFY(!shown(view->editor()->tokenError()));

        // Time enough for the reads after the late answer; only its news fills the field.
        Keychain::setResponseLimits(Keychain::defaultAnswerLimit, std::chrono::minutes(1));
        // The held read is answered now, long after its limit passed. No key is pressed and no
        // page is changed, so the answer alone has to fill the field.
        env.keychain->release();
        QTRY_COMPARE(view->editor()->tokenField()->text(), QStringLiteral("stored"));
        QVERIFY(!shown(silence));
        QCOMPARE(env.keychain->items().value(canonicalUuid(camera.id)), QStringLiteral("stored"));
        // Neither the empty field nor its late filling may count as an edit, or the stored token
        // would be overwritten.
        QCOMPARE(env.keychain->writes(), 0);
    }

    // Typing, then switching to another camera's page half-way: every keystroke lands under the
    // camera it was typed for.
    void tokenStaysWithItsCamera()
    {
        const CameraSource a = settingsCamera(QStringLiteral("A"));
        const CameraSource b = settingsCamera(QStringLiteral("B"));
        SettingsFixture env({a, b});
        const auto view = env.makeView();
        // Kept across the page change on purpose, so that keys can still be sent to the old field
        // after the new page has its own.
        QLineEdit* field = view->editor()->tokenField();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("tok"));
        // Row 1 of the sidebar is the first camera, so row 2 is B.
        view->sidebar()->list()->setCurrentIndex(view->sidebar()->model()->index(2));
        QTest::keyClicks(field, QStringLiteral("en")); // the old page's field, on its way out
        // Asks the view for its editor again and so reaches B's field, while the line above still
        // types into A's.
        QTest::keyClicks(view->editor()->tokenField(), QStringLiteral("other"));
        env.pauseTyping();

        QTRY_COMPARE(env.keychain->items().value(canonicalUuid(b.id)), QStringLiteral("other"));
        // Only the first three letters are required: "tok" was typed before the switch, and the
        // last two may or may not be taken by the field on its way out. Letters from "other" at
        // the start would fail.
        QTRY_COMPARE(env.keychain->items().value(canonicalUuid(a.id)).left(3),
                     QStringLiteral("tok"));
    }

    // With no keyring the token cannot be kept: a red line says so, until a later save works.
    void noKeyringShowsTheInlineMessage()
    {
        SettingsFixture env({settingsCamera(QStringLiteral("Porch"))});
        const auto view = env.makeView();
        // Set after the view is made, so the page opens normally and the failure is met by the
        // save alone.
        env.keychain->failWritesWith(-1);
        // Has to come before the save. Without it the expected warning would fail the test through
        // the rule set in init().
        QTest::ignoreMessage(QtWarningMsg, "Varno: keychain write failed (-1)");
        view->editor()->tokenField()->setText(QStringLiteral("abc"));
        env.pauseTyping();
        QLabel* error = view->editor()->tokenError();
        QTRY_VERIFY(shown(error));
        QCOMPARE(error->text(),
                 QStringLiteral("The token could not be saved: no keyring is available."));
        QCOMPARE(error->palette().color(QPalette::WindowText), QColor(255, 59, 48));

        env.keychain->failWritesWith(0);
        // One letter more than before, so that the text really changes and a new save is due; the
        // error goes away once that save has worked.
        view->editor()->tokenField()->setText(QStringLiteral("abcd"));
        env.pauseTyping();
        QTRY_VERIFY(!shown(error));
    }

    // The record keeps everything when the kind changes; the fields follow the kind.
    void kindSwitchKeepsTheAddress()
    {
        const CameraSource camera =
            settingsCamera(QStringLiteral("Porch"), SourceKind::mjpeg, QStringLiteral("http://a/"));
        SettingsFixture env({camera});
        const auto view = env.makeView();
        SourceEditor* editor = view->editor();
        QComboBox* type = editor->typePicker();
        // The order matters to the keys below: Home picks the first entry, the computer's own
        // camera, and one step down from there is the MJPEG stream.
        QCOMPARE(items(type), (QStringList{"Camera on this computer", "MJPEG stream (HTTP)",
                                           "Snapshot (refreshing JPEG)", "HLS / video URL",
                                           "Home Assistant camera", "RTSP / other (ffmpeg)"}));

        type->setFocus();
        QTest::keyClick(type, Qt::Key_Home);
        QCOMPARE(env.store->sources().first().kind, SourceKind::device);
        // A device has no use for an address, yet the record keeps it, so switching back does not
        // lose what was typed.
        QCOMPARE(env.store->sources().first().url, QStringLiteral("http://a/"));
        QVERIFY(!shown(editor->addressField()));
        QVERIFY(!shown(editor->tokenField()));
        QVERIFY(shown(editor->devicePicker()));
        QVERIFY(editor->helpText()->text().startsWith(
            QStringLiteral("Built-in or USB camera. A phone used as a webcam shows up here too. "
                           "\"Default\" uses the camera the system picks.")));

        QTest::keyClick(type, Qt::Key_Down);
        QVERIFY(shown(editor->addressField()));
        // The hidden address field has to come back with its text, not just the record.
        QCOMPARE(editor->addressField()->text(), QStringLiteral("http://a/"));
        QVERIFY(!shown(editor->devicePicker()));
    }

    // An unplugged device stays chosen as "Not connected"; once it is back and the list is
    // refreshed, its name is chosen.
    void deviceNotConnected()
    {
        CameraSource camera = settingsCamera(QStringLiteral("Desk"), SourceKind::device);
        camera.deviceID = QStringLiteral("usb-2");
        SettingsFixture env({camera});
        // Only usb-1 is plugged in, while the camera asks for usb-2. The list is set before the
        // view is made because the page reads it on opening.
        env.devices = {{QStringLiteral("usb-1"), QStringLiteral("Built-in")}};
        const auto view = env.makeView();
        DevicePicker* devices = view->editor()->devicePicker();
        // The empty text is the divider between "Default" and the devices. The missing device gets
        // an entry of its own at the end, so the picker has something to select instead of falling
        // back to "Default".
        QCOMPARE(items(devices->picker()),
                 (QStringList{"Default", "", "Built-in", "Not connected"}));
        QCOMPARE(devices->picker()->currentText(), QStringLiteral("Not connected"));
        // Row 1 is this camera. The sidebar has to say the same as the picker, both now and after
        // the refresh.
        QCOMPARE(view->sidebar()->model()->index(1).data(SidebarModel::subtitleRole).toString(),
                 QStringLiteral("Not connected"));

        // The fixture's list changes here, and the click on the refresh button is what makes the
        // page read it again.
        env.devices.append({QStringLiteral("usb-2"), QStringLiteral("USB camera")});
        QTest::mouseClick(devices->refreshButton(), Qt::LeftButton);
        // The device takes its place under its own name and the "Not connected" entry is gone,
        // since the stored id now matches a device.
        QCOMPARE(items(devices->picker()), (QStringList{"Default", "", "Built-in", "USB camera"}));
        QCOMPARE(devices->picker()->currentText(), QStringLiteral("USB camera"));
        QCOMPARE(view->sidebar()->model()->index(1).data(SidebarModel::subtitleRole).toString(),
                 QStringLiteral("USB camera"));

        // "Default" is the empty device id; with no devices there is no divider.
        devices->picker()->setFocus();
        QTest::keyClick(devices->picker(), Qt::Key_Home);
        QCOMPARE(env.store->sources().first().deviceID, QString());
        // The camera is on "Default" by now, so an empty list leaves no chosen device to report as
        // missing.
        env.devices.clear();
        devices->refreshDevices();
        QCOMPARE(items(devices->picker()), QStringList{"Default"});
    }

    // The interval moves in steps of 0.5 and stays between 0.5 and 60 seconds. Steps past either
    // end leave the value as it is.
    void intervalStepper()
    {
        CameraSource camera = settingsCamera(QStringLiteral("Printer"), SourceKind::snapshot);
        camera.interval = 0.5;
        SettingsFixture env({camera});
        const auto view = env.makeView();
        IntervalStepper* stepper = view->editor()->intervalStepper();
        QVERIFY(shown(stepper));
        // Written as the user's locale writes numbers: "0,5 s" in German.
        const auto localised = [](QString text) {
            // The text is taken by value, so replace() works on a copy. Whole numbers such as "1
            // s" hold no decimal point and need no conversion.
            return text.replace(u'.', QLocale().decimalPoint());
        };
        QCOMPARE(stepper->text(), localised(QStringLiteral("0.5 s")));

        // Already at the lower end, so the stored value must still be 0.5 and not 0.
        stepper->stepDown();
        QCOMPARE(env.store->sources().first().interval, 0.5);
        QStringList labels;
        // From 0.5 three steps give 1, 1.5 and 2. The labels show a decimal only when there is
        // one.
        for (int i = 0; i < 3; ++i) {
            stepper->stepUp();
            labels.append(stepper->text());
        }
        QCOMPARE(labels, (QStringList{"1 s", localised(QStringLiteral("1.5 s")), "2 s"}));
        // The steps are in the saved list without a typing pause having been fired.
        QCOMPARE(env.savedSources().first().interval, 2.0);

        // Sets the upper end directly; the step after it would give 60.5 and must change nothing.
        stepper->setValue(60);
        stepper->stepUp();
        QCOMPARE(env.store->sources().first().interval, 60.0);
        QCOMPARE(stepper->text(), QStringLiteral("60 s"));

        // Only snapshot cameras have it.
        view->editor()->typePicker()->setFocus();
        // One entry above the snapshot kind is the MJPEG stream, which has no interval.
        QTest::keyClick(view->editor()->typePicker(), Qt::Key_Up);
        QVERIFY(!shown(stepper));
    }

    // The warning needs both a camera of the ffmpeg kind and a missing program. The last row shows
    // that a missing program alone is not enough.
    void ffmpegWarning_data()
    {
        QTest::addColumn<SourceKind>("kind");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("warning");

        QTest::newRow("ffmpeg missing") << SourceKind::ffmpeg << false << true;
        QTest::newRow("ffmpeg installed") << SourceKind::ffmpeg << true << false;
        QTest::newRow("player, ffmpeg missing") << SourceKind::player << false << false;
    }

    void ffmpegWarning()
    {
        QFETCH(SourceKind, kind);
        QFETCH(bool, installed);
        QFETCH(bool, warning);

        SettingsFixture env({settingsCamera(QStringLiteral("Door"), kind)});
        // Done before the view is made, so the page finds no program when it opens.
        if (!installed)
            env.ffmpeg.reset();
        const auto view = env.makeView();
        QCOMPARE(shown(view->editor()->ffmpegWarning()), warning);
        // The text is checked in every row, as the label carries it even while hidden.
        QCOMPARE(view->editor()->ffmpegWarning()->text(),
                 QStringLiteral("ffmpeg is not installed: sudo apt install ffmpeg"));
    }

    // The last row has an empty name, and the question quotes it as it is, without a substitute.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("title");

        QTest::newRow("cancelled") << "Garage" << false << "Delete \"Garage\"?";
        QTest::newRow("confirmed") << "Garage" << true << "Delete \"Garage\"?";
        QTest::newRow("no name") << "" << true << "Delete \"\"?";
    }

    void deleteAsksFirst()
    {
        QFETCH(QString, name);
        QFETCH(bool, agree);
        QFETCH(QString, title);

        const CameraSource camera = settingsCamera(name);
        const CameraSource other = settingsCamera(QStringLiteral("Other"));
        SettingsFixture env({camera, other});
        env.keychain->seed(canonicalUuid(camera.id), QStringLiteral("secret"));
        // Answers the question in place of a dialog, so the click below returns with the decision
        // already made.
        env.confirmAnswer = agree;
        const auto view = env.makeView();

        QTest::mouseClick(view->editor()->deleteButton(), Qt::LeftButton);

        // Comparing with a list of one title also checks that the question was asked exactly once.
        QCOMPARE(env.confirmTitles, QStringList{title});
        QCOMPARE(env.store->sources().size(), agree ? 1 : 2);
        // After a deletion the view moves to the camera that is left; after a cancel it stays
        // where it was.
        QCOMPARE(view->page(), SettingsPage::of(agree ? other.id : camera.id));
        // The deleted camera's token was the only entry, so an empty keyring shows that it went
        // with the camera. The removal finishes later than the click.
        if (agree)
            QTRY_VERIFY(env.keychain->items().isEmpty());
    }

    void gridAddressField_data()
    {
        QTest::addColumn<SourceKind>("kind");
        QTest::addColumn<bool>("offered");
        // Rows are made from the list of kinds, so a kind added to it is tested without a change
        // here and is expected to offer the field unless it is excluded below.
        for (SourceKind kind : allSourceKinds)
            QTest::addRow("%s", qPrintable(rawValue(kind)))
                << kind << (kind != SourceKind::device && kind != SourceKind::homeassistant);
    }

    // Under the address, for the kinds that stream from an address alone; typing sets the key,
    // clearing the field takes it out of the stored list.
    void gridAddressField()
    {
        QFETCH(SourceKind, kind);
        QFETCH(bool, offered);
        const QString main = QStringLiteral("http://cam/main");
        SettingsFixture env({settingsCamera(QStringLiteral("Porch"), kind, main)});
        const auto view = env.makeView();
        QLineEdit* field = view->editor()->gridAddressField();
        const QString helpLine = QStringLiteral("\nGrid address: a smaller stream of the same "
                                                "camera (a sub-stream), if it has one. The grid "
                                                "shows it; the large view keeps the Address.");
        QCOMPARE(shown(field), offered);
        QCOMPARE(view->editor()->helpText()->text().endsWith(helpLine), offered);
        // For kinds without the field, being hidden and not mentioned in the help is all there is
        // to check.
        if (!offered)
            return;
        QCOMPARE(field->placeholderText(),
                 QStringLiteral("Optional: a smaller stream for the grid"));
        QCOMPARE(field->accessibleName(), QStringLiteral("Grid address"));
        const QWidget* address = view->editor()->addressField();
        // The same left edge and a lower position mean that the field sits under the address in
        // the same column.
        QCOMPARE(field->x(), address->x());
        QVERIFY(field->y() > address->y());
        // Lets the preview start and waits for its first pipeline. The count of 1 is what the last
        // checks compare with, so it must be settled before anything is typed.
        QVERIFY(env.pauses.fireNext());
        QTRY_COMPARE(env.pipelines->records().size(), 1);

        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("rtsp://cam/sub"));
        env.pauseTyping();
        QCOMPARE(env.savedSources().first().gridURL, QStringLiteral("rtsp://cam/sub"));
        // Opens the file at each call and returns the raw stored list. A loaded record cannot tell
        // a missing key from an empty one, so the test searches the bytes for the key's name.
        const auto stored = [&] {
            return QSettings(env.dir.filePath(QStringLiteral("Varno.conf")), QSettings::IniFormat)
                .value(QStringLiteral("sources"))
                .toByteArray();
        };
        QVERIFY(stored().contains("\"gridURL\":\"rtsp://cam/sub\""));

        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        env.pauseTyping();
        QCOMPARE(env.savedSources().first().gridURL, QString());
        // The key must be gone completely, not kept with an empty value.
        QVERIFY(!stored().contains("gridURL"));
        // The preview keeps the main address, and the grid address does not restart it.
        QCOMPARE(env.pauses.pending(), 0);
        // No new pipeline and no pause waiting to start one: the preview ran through both edits on
        // the address it began with.
        QCOMPARE(env.pipelines->records().size(), 1);
        QCOMPARE(env.pipelines->records().constFirst()->context.source.url, main);
    }

    // Mirror and grid membership are switches bound to the record.
    void pictureSwitches()
    {
        SettingsFixture env({settingsCamera(QStringLiteral("Porch"))});
        const auto view = env.makeView();
        // Both switches start off, so one press of the space bar turns each on. They are worked
        // from the keyboard, which also shows that they take the focus.
        for (QCheckBox* control : {view->editor()->mirrorSwitch(), view->editor()->gridSwitch()}) {
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Space);
        }
        const CameraSource saved = env.savedSources().first();
        QVERIFY(saved.mirror);
        QCOMPARE(saved.inGrid, std::optional<bool>(true));
        QTest::keyClick(view->editor()->gridSwitch(), Qt::Key_Space);
        // Switching off stores false rather than clearing the optional, so a decision against the
        // grid differs from no decision.
        QCOMPARE(env.savedSources().first().inGrid, std::optional<bool>(false));
    }

    void typingWaitsForThePause_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("name") << "name";
        QTest::newRow("address") << "address";
        QTest::newRow("grid address") << "grid address";
    }

    // Each key changes the camera at once (the sidebar, the preview and the popup follow), but
    // the settings file is written once, when the typing pauses.
    void typingWaitsForThePause()
    {
        QFETCH(QString, field);
        CameraSource camera =
            settingsCamera(QStringLiteral("Porch"), SourceKind::mjpeg, QStringLiteral("http://p/"));
        camera.inGrid = true; // decided, so that reading the file again changes nothing
        SettingsFixture env({camera});
        const auto view = env.makeView();
        SourceEditor* editor = view->editor();
        // The same three names pick the field here and the matching member of the record in the
        // lambda below, so both choices must stay in step with the data rows.
        QLineEdit* edited = field == u"name"      ? editor->header()->nameField()
                            : field == u"address" ? editor->addressField()
                                                  : editor->gridAddressField();
        const auto value = [&](const CameraSource& c) {
            return field == u"name" ? c.name : field == u"address" ? c.url : c.gridURL;
        };
        const QString typed = value(camera) + QStringLiteral("x2");
        QSettings file(env.dir.filePath(QStringLiteral("Varno.conf")), QSettings::IniFormat);
        const QByteArray before = file.value(QStringLiteral("sources")).toByteArray();

        edited->setFocus();
        // Puts the cursor behind the text and drops any selection, so the keys add to the text
        // instead of replacing it.
        edited->end(false);
        QTest::keyClicks(edited, QStringLiteral("x2"));
        QCOMPARE(value(env.store->sources().first()), typed);
        QCOMPARE(env.savedSources().first(), camera);
        // The raw bytes are compared as well as the records, so a rewrite that loads back as the
        // same cameras but differs in its text would be noticed.
        QCOMPARE(file.value(QStringLiteral("sources")).toByteArray(), before);
        // Two keys were typed but one wait is pending: a key replaces the wait of the key before
        // it.
        QCOMPARE(env.typing.pending(), 1);
        QCOMPARE(env.typing.requested().last(), std::chrono::milliseconds(500));

        env.pauseTyping();
        QCOMPARE(value(env.savedSources().first()), typed);
    }

    // The token goes to the keyring once, when the typing pauses, not at every key.
    void tokenWaitsForThePause()
    {
        const CameraSource camera = settingsCamera(QStringLiteral("Porch"));
        SettingsFixture env({camera});
        const auto view = env.makeView();
        QLineEdit* token = view->editor()->tokenField();
        token->setFocus();
        QTest::keyClicks(token, QStringLiteral("secret"));
        // Six keys share a single pending wait.
        QCOMPARE(env.typing.pending(), 1);
        // Keyring writes finish later, so a write started too early needs a moment to show up in
        // the count.
        QTest::qWait(50);
        QCOMPARE(env.keychain->writes(), 0);

        env.pauseTyping();
        QTRY_COMPARE(env.keychain->items().value(canonicalUuid(camera.id)),
                     QStringLiteral("secret"));
        // One write for the whole word. A write at every key would end with the same token but a
        // count of six.
        QCOMPARE(env.keychain->writes(), 1);
    }

    // Each row is a way of leaving the token field before the pause has fired.
    void nothingTypedIsLost_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("focus leaves the field") << "focus";
        QTest::newRow("another page") << "page";
        QTest::newRow("the window closes") << "close";
    }

    // Typed and left at once: the address and the token are written without waiting for the
    // pause.
    void nothingTypedIsLost()
    {
        QFETCH(QString, then);
        const CameraSource camera = settingsCamera(QStringLiteral("Porch"));
        SettingsFixture env({camera, settingsCamera(QStringLiteral("Other"))});
        const auto view = env.makeView();
        view->activateWindow();
        // Focus events reach a widget only in the active window. Without this wait, leaving a
        // field would not be noticed and the first row could not work.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        SourceEditor* editor = view->editor();
        editor->addressField()->setFocus();
        QTest::keyClicks(editor->addressField(), QStringLiteral("http://porch/"));
        // Moving on to the token also leaves the address field, so the address is due to be
        // written here in all three rows.
        editor->tokenField()->setFocus();
        QTest::keyClicks(editor->tokenField(), QStringLiteral("secret"));

        if (then == u"focus")
            editor->mirrorSwitch()->setFocus();
        else if (then == u"page")
            view->setPage(SettingsPage::general());
        else
            view->close();

        // The typing pause has not been fired, so leaving the field must have written the address
        // by itself, and without delay.
        QCOMPARE(env.savedSources().first().url, QStringLiteral("http://porch/"));
        QTRY_COMPARE(env.keychain->items().value(canonicalUuid(camera.id)),
                     QStringLiteral("secret"));
        QCOMPARE(env.keychain->writes(), 1);
        env.pauseTyping(); // nothing left to write
        QTest::qWait(20);
        // The pause left over from typing must not write the same token a second time.
        QCOMPARE(env.keychain->writes(), 1);
    }

    void accessibleTextIsSaved_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("name") << "name";
        QTest::newRow("address") << "address";
        QTest::newRow("grid address") << "grid address";
        QTest::newRow("token") << "token";
    }

    // Voice control and dictation set a field's text through the accessibility interface, not
    // with keys: it is saved like typed text.
    void accessibleTextIsSaved()
    {
        QFETCH(QString, field);
        CameraSource camera = settingsCamera(QStringLiteral("Porch"));
        // Settled beforehand, so that loading the saved list leaves the record equal to this one;
        // the token row compares the two.
        camera.inGrid = true;
        SettingsFixture env({camera});
        const auto view = env.makeView();
        SourceEditor* editor = view->editor();
        QLineEdit* edited = field == u"name"      ? editor->header()->nameField()
                            : field == u"address" ? editor->addressField()
                            : field == u"token"   ? editor->tokenField()
                                                  : editor->gridAddressField();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edited);
        // The field must offer the editable text interface, or there would be no way for such
        // tools to change it; checked before it is used.
        QVERIFY(accessible && accessible->editableTextInterface());
        const QString said = QStringLiteral("http://dictated/");
        // Replaces everything from the first character to the end. The field is never focused and
        // gets no key events, so the save has to follow from the change of text itself.
        accessible->editableTextInterface()->replaceText(0, edited->text().size(), said);
        QCOMPARE(edited->text(), said);

        env.pauseTyping();
        const CameraSource saved = env.savedSources().first();
        if (field == u"token") {
            QTRY_COMPARE(env.keychain->items().value(canonicalUuid(camera.id)), said);
            // The token belongs in the keyring alone, so the camera's record must come out
            // unchanged.
            QCOMPARE(saved, camera);
        } else {
            QCOMPARE(field == u"name"      ? saved.name
                     : field == u"address" ? saved.url
                                           : saved.gridURL,
                     said);
        }
    }
};

VARNO_TEST_MAIN(TestSourceEditor)
#include "test_source_editor.moc"
