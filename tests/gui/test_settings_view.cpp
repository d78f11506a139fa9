/*
 * Drives the settings window through its sidebar, editor and model, and compares what it shows
 * with what the store holds and what was saved. A test builds a SettingsFixture with its cameras,
 * prepares whatever the window reads at its start, then asks for a view and acts on it by click,
 * key, menu action, model move or a direct change to the store. Sidebar rows run one ahead of
 * camera indexes: row 0 is the section heading, camera i is row i + 1, and General comes last at
 * camera count + 1. The _data functions supply the cases, often with -1 standing for General or
 * for no selection.
 */
#include "settings_fixture.h"
#include "support/test_main.h"

#include "settings/sidebar.h"
#include "settings/sidebar_model.h"
#include "settings/source_editor.h"
#include "settings/source_header.h"
#include "settings/subtitle.h"

#include <QAccessible>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

// Test columns carry their values in a QVariant, so these types must be known to Qt's meta-type
// system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(CameraSource)
Q_DECLARE_METATYPE(SourceKind)

class TestSettingsView : public QObject
{
    Q_OBJECT

private:
    // The row of the first selected index, or -1 when nothing is selected. The result is a sidebar
    // row, not a camera index, so callers compare it with the index plus one.
    static int selectedRow(const SettingsView& view)
    {
        const QModelIndexList rows = view.sidebar()->list()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    // Reads through the model, not the painted list, so a row's text can be checked whether or not
    // it is scrolled into view. The role picks the title by default, or another text such as the
    // subtitle.
    static QString rowText(const SettingsView& view, int row, int role = Qt::DisplayRole)
    {
        return view.sidebar()->model()->index(row).data(role).toString();
    }

    // Keeps the order of the list, so one comparison checks both which cameras are there and how
    // they are sorted.
    static QStringList names(const QList<CameraSource>& cameras)
    {
        QStringList result;
        for (const CameraSource& c : cameras)
            result.append(c.name);
        return result;
    }

private Q_SLOTS:
    // Test mode moves the standard paths to separate test locations, which keeps the user's own
    // settings out of reach. It has to be on before the first fixture is made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt drops the failOnWarning patterns after each test function, so they are set again here,
    // before every data row, and not once in initTestCase.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void firstPage_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("selected"); // -1: no selection stored
        QTest::addColumn<bool>("startOnGeneral");
        QTest::addColumn<int>("page"); // camera index, -1 for General

        // An explicit request for General wins over a stored selection; without it the store's
        // selection wins over the first camera; with no cameras General is what remains.
        QTest::newRow("no cameras") << 0 << -1 << false << -1;
        QTest::newRow("nothing selected: the first") << 3 << -1 << false << 0;
        QTest::newRow("the store's selection") << 3 << 2 << false << 2;
        QTest::newRow("asked for General") << 3 << 2 << true << -1;
    }

    void firstPage()
    {
        QFETCH(int, cameras);
        QFETCH(int, selected);
        QFETCH(bool, startOnGeneral);
        QFETCH(int, page);

        QList<CameraSource> list;
        for (int i = 0; i < cameras; ++i)
            list.append(settingsCamera(QStringLiteral("Camera %1").arg(i)));
        SettingsFixture env(list);
        // Stored before the view is made, because the view's first page is checked without any
        // further step. With -1 the store is left alone, which is the case of no selection.
        if (selected >= 0)
            env.store->setSelectedID(list.at(selected).id);

        const auto view = env.makeView(startOnGeneral);

        if (page < 0) {
            QCOMPARE(view->page(), SettingsPage::general());
            QVERIFY(view->generalPage());
            // General sits below the cameras: row 4 with three of them, row 1 with none.
            QCOMPARE(selectedRow(*view), cameras + 1);
            QCOMPARE(view->columnTitle(), QStringLiteral("General"));
        } else {
            QCOMPARE(view->page(), SettingsPage::of(list.at(page).id));
            QVERIFY(view->editor());
            QCOMPARE(view->editor()->camera(), list.at(page).id);
            QCOMPARE(selectedRow(*view), page + 1);
        }
        // The button follows the page, not the number of cameras: in the "asked for General" row
        // there are three cameras and it is still off.
        QCOMPARE(view->sidebar()->deleteButton()->isEnabled(), page >= 0);
        // The two extra rows are the section heading and General, so even an empty list gives two
        // rows.
        QCOMPARE(view->sidebar()->model()->rowCount(), cameras + 2);
        QCOMPARE(view->sidebar()->width(), 230);

        // Hidden and shown again, the window keeps its page.
        view->setPage(SettingsPage::general());
        // In the rows that opened on a camera, General is not the page a new window would pick. A
        // view that chose its first page again on being shown would therefore fail the check
        // below.
        view->hide();
        view->show();
        QCOMPARE(view->page(), SettingsPage::general());
    }

    void addEveryKind_data()
    {
        // The position in the add menu, counted from 0. It indexes the menu's actions directly, so
        // a change in the order of the menu needs the same change here.
        QTest::addColumn<int>("menuItem");
        QTest::addColumn<SourceKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mirror");

        QTest::newRow("device") << 0 << SourceKind::device << "Camera on this computer"
                                << "Camera" << true;
        QTest::newRow("mjpeg") << 1 << SourceKind::mjpeg << "MJPEG stream (HTTP)"
                               << "New camera" << false;
        QTest::newRow("snapshot") << 2 << SourceKind::snapshot << "Snapshot (refreshing JPEG)"
                                  << "New camera" << false;
        QTest::newRow("player") << 3 << SourceKind::player << "HLS / video URL"
                                << "New camera" << false;
        QTest::newRow("homeassistant") << 4 << SourceKind::homeassistant << "Home Assistant camera"
                                       << "New camera" << false;
        QTest::newRow("ffmpeg") << 5 << SourceKind::ffmpeg << "RTSP / other (ffmpeg)"
                                << "New camera" << false;
    }

    // The add menu lists the kinds in their order; its item appends a camera with the store's
    // first values at the end, selects its row and opens its editor.
    void addEveryKind()
    {
        QFETCH(int, menuItem);
        QFETCH(SourceKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(bool, mirror);

        // One camera is there beforehand, so that appending can be told from inserting at the top:
        // the new camera must be the last saved one and take row 2, below the heading and "First".
        const CameraSource first = settingsCamera(QStringLiteral("First"));
        SettingsFixture env({first});
        const auto view = env.makeView();

        const QList<QAction*> items = view->sidebar()->addButton()->menu()->actions();
        // The six kinds, a separator, then the search for ONVIF cameras.
        QCOMPARE(items.size(), 8);
        QVERIFY(items.at(6)->isSeparator());
        QCOMPARE(items.at(7)->text(), QStringLiteral("Find Cameras on This Network…"));
        QCOMPARE(items.at(menuItem)->text(), title);
        items.at(menuItem)->trigger();

        const QList<CameraSource> saved = env.savedSources();
        QCOMPARE(saved.size(), 2);
        const CameraSource added = saved.last();
        QCOMPARE(added.kind, kind);
        QCOMPARE(added.name, name);
        QCOMPARE(added.mirror, mirror);
        QCOMPARE(added.url, QString());
        QCOMPARE(added.interval, 2.0);
        // The value is compared as an optional: a new camera is a member outright, which differs
        // from one whose membership is still undecided.
        QCOMPARE(added.inGrid, std::optional<bool>(true));
        QCOMPARE(view->page(), SettingsPage::of(added.id));
        QCOMPARE(selectedRow(*view), 2);
        QVERIFY(view->editor());
        QCOMPARE(view->editor()->camera(), added.id);
        QCOMPARE(view->columnTitle(), name);
    }

    // Through the model's move, as a drop on the list does it: list-move semantics.
    void reorderChangesTheStoredOrder_data()
    {
        // Both are sidebar rows as they stand before the move, and the moved row lands in front of
        // row "to". Moving 1 to 4 puts A in front of General, which gives B, C, A.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");

        QTest::newRow("third to the top") << 3 << 1 << QStringList{"C", "A", "B"};
        // Row 0 is the heading, which no camera can pass. A drop in front of it counts as a drop
        // just below it, so B becomes the first camera.
        QTest::newRow("onto the heading: the top") << 2 << 0 << QStringList{"B", "A", "C"};
        QTest::newRow("first to the end") << 1 << 4 << QStringList{"B", "C", "A"};
        // Row 3 is the place directly below B, where B already is, so the order stays. The move
        // must still report success, since the test verifies its result in this case too.
        QTest::newRow("onto itself") << 2 << 3 << QStringList{"A", "B", "C"};
    }

    void reorderChangesTheStoredOrder()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);

        SettingsFixture env({settingsCamera(QStringLiteral("A")),
                             settingsCamera(QStringLiteral("B")),
                             settingsCamera(QStringLiteral("C"))});
        const auto view = env.makeView();
        // B is opened because its row changes in some of the moves. After the third camera goes to
        // the top, B is in row 3 instead of 2, so a selection that held on to the row number would
        // end on A.
        view->setPage(SettingsPage::of(env.store->sources().at(1).id));

        QVERIFY(view->sidebar()->model()->moveRow({}, from, {}, to));

        // The store, the saved list and the sidebar rows are compared one after another, so a move
        // that reaches just one or two of them fails.
        QCOMPARE(names(env.store->sources()), order);
        QCOMPARE(names(env.savedSources()), order);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(rowText(*view, i + 1), order.at(i));
        // The page and its row stay on camera B.
        QCOMPARE(rowText(*view, selectedRow(*view)), QStringLiteral("B"));
        QCOMPARE(view->columnTitle(), QStringLiteral("B"));
    }

    void contextMenuTogglesGridMembership_data()
    {
        // Membership has three states. An empty optional is treated like false in the menu: both
        // offer to add the camera, and both become an explicit true.
        QTest::addColumn<std::optional<bool>>("inGrid");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("after");

        QTest::newRow("undecided") << std::optional<bool>() << "Add to Multi-Camera View" << true;
        QTest::newRow("not a member")
            << std::optional<bool>(false) << "Add to Multi-Camera View" << true;
        QTest::newRow("member") << std::optional<bool>(true) << "Remove from Multi-Camera View"
                                << false;
    }

    void contextMenuTogglesGridMembership()
    {
        QFETCH(std::optional<bool>, inGrid);
        QFETCH(QString, label);
        QFETCH(bool, after);

        CameraSource porch = settingsCamera(QStringLiteral("Porch"));
        porch.inGrid = inGrid;
        SettingsFixture env({porch});
        const auto view = env.makeView();

        // The caller owns the menu, so it is held in a local that outlives the use of its actions
        // below.
        const std::unique_ptr<QMenu> menu = view->sidebar()->contextMenu(porch.id);
        const QList<QAction*> items = menu->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0)->text(), label);
        QVERIFY(items.at(1)->isSeparator());
        QCOMPARE(items.at(2)->text(), QStringLiteral("Delete"));

        items.at(0)->trigger();
        QCOMPARE(env.savedSources().first().inGrid, std::optional<bool>(after));
        // Row 1 is the one camera. The model has to show the new membership at once, without the
        // view being made again.
        QCOMPARE(view->sidebar()->model()->index(1).data(SidebarModel::inGridRole).toBool(), after);
    }

    void deleteFromTheSidebar_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("how");
        // The camera after the deleted one is next; the last camera has none after it, so the one
        // before it is taken. Deleting index 1 of three gives 2, deleting index 2 gives 1, and
        // deleting the only camera leaves General.
        QTest::addColumn<int>("next"); // index in the list before; -1 for General

        QTest::newRow("minus button, middle") << 3 << 1 << "button" << 2;
        QTest::newRow("Delete key, last") << 3 << 2 << "key" << 1;
        QTest::newRow("context menu, first") << 3 << 0 << "menu" << 1;
        QTest::newRow("the only camera") << 1 << 0 << "button" << -1;
    }

    // At once, without a dialog; the page moves to the camera the store names, else General;
    // the camera's token leaves the keyring.
    void deleteFromTheSidebar()
    {
        QFETCH(int, cameras);
        QFETCH(int, deleted);
        QFETCH(QString, how);
        QFETCH(int, next);

        QList<CameraSource> list;
        for (int i = 0; i < cameras; ++i)
            list.append(settingsCamera(QStringLiteral("Camera %1").arg(i)));
        SettingsFixture env(list);
        const QUuid gone = list.at(deleted).id;
        // A token is put in first, so that its absence at the end shows a removal and not a
        // keyring that was empty all along.
        env.keychain->seed(canonicalUuid(gone), QStringLiteral("secret"));
        const auto view = env.makeView();
        // The button and the key take no camera of their own but act on the selected one, so its
        // page must be open. The context menu is given the id instead.
        view->setPage(SettingsPage::of(gone));

        if (how == QLatin1String("button")) {
            QTest::mouseClick(view->sidebar()->deleteButton(), Qt::LeftButton);
        } else if (how == QLatin1String("key")) {
            view->sidebar()->list()->setFocus();
            QTest::keyClick(view->sidebar()->list(), Qt::Key_Delete);
        } else {
            // The menu is a temporary here, and it lives until the end of the whole expression, so
            // it is still there while its last action, Delete, runs.
            view->sidebar()->contextMenu(gone)->actions().last()->trigger();
        }

        QVERIFY(env.confirmTitles.isEmpty());
        QCOMPARE(env.savedSources().size(), cameras - 1);
        QVERIFY(!env.camera(gone));
        if (next < 0) {
            QCOMPARE(view->page(), SettingsPage::general());
            QVERIFY(view->generalPage());
            QVERIFY(!view->sidebar()->deleteButton()->isEnabled());
        } else {
            // The local list is a copy from before the deletion, so the index still names the
            // intended camera although the store's own list has become shorter.
            QCOMPARE(view->page(), SettingsPage::of(list.at(next).id));
            QCOMPARE(view->editor()->camera(), list.at(next).id);
        }
        // The camera has to be gone from the store at once, but the keyring may answer later, so
        // this check alone lets the event loop run until the token has left.
        QTRY_VERIFY(!env.keychain->items().contains(canonicalUuid(gone)));
    }

    // The button and the key act on the selected camera only: on the General page they do
    // nothing.
    void deleteWithoutACameraDoesNothing()
    {
        SettingsFixture env({settingsCamera(QStringLiteral("A"))});
        const auto view = env.makeView(true);
        QVERIFY(!view->sidebar()->deleteButton()->isEnabled());
        // The disabled button covers the mouse; the key has to be tried separately, because it
        // goes to the list, which takes it whether or not the button is enabled.
        view->sidebar()->list()->setFocus();
        QTest::keyClick(view->sidebar()->list(), Qt::Key_Delete);
        QCOMPARE(env.store->sources().size(), 1);
    }

    void subtitles_data()
    {
        QTest::addColumn<CameraSource>("camera");
        QTest::addColumn<QString>("subtitle");

        // A web address is cut down to its host, with the port when one is given. Path and scheme
        // are dropped.
        QTest::newRow("host and port")
            << settingsCamera({}, SourceKind::mjpeg, QStringLiteral("http://cam.local:8080/video"))
            << "cam.local:8080";
        QTest::newRow("host alone")
            << settingsCamera({}, SourceKind::snapshot, QStringLiteral("http://cam.local/snap.jpg"))
            << "cam.local";
        QTest::newRow("no address")
            << settingsCamera({}, SourceKind::mjpeg) << "MJPEG stream (HTTP)";
        // Without a scheme, "cam" parses as a path and leaves the host empty, so the subtitle
        // falls back to the title of the kind, as it does for no address.
        QTest::newRow("no host") << settingsCamera({}, SourceKind::ffmpeg, QStringLiteral("cam"))
                                 << "RTSP / other (ffmpeg)";
        CameraSource entity = settingsCamera({}, SourceKind::homeassistant);
        entity.entity = QStringLiteral("camera.front_door");
        // What follows the "camera." prefix is shown, so camera.front_door reads as front_door.
        QTest::newRow("entity") << entity << "front_door";
        QTest::newRow("no entity")
            << settingsCamera({}, SourceKind::homeassistant) << "Home Assistant";
        QTest::newRow("default device")
            << settingsCamera({}, SourceKind::device) << "Default camera";
        // A device is looked up by its id in the list of connected ones. The test connects usb-1
        // alone, so that id gives the device's name, and usb-2 below gives "Not connected".
        CameraSource plugged = settingsCamera({}, SourceKind::device);
        plugged.deviceID = QStringLiteral("usb-1");
        QTest::newRow("connected device") << plugged << "Desk camera";
        CameraSource unplugged = plugged;
        unplugged.deviceID = QStringLiteral("usb-2");
        QTest::newRow("unplugged device") << unplugged << "Not connected";
    }

    void subtitles()
    {
        QFETCH(CameraSource, camera);
        QFETCH(QString, subtitle);

        const QList<VideoInput> devices{{QStringLiteral("usb-1"), QStringLiteral("Desk camera")}};
        // The leading colons are needed: the local string of the same name hides the function.
        QCOMPARE(::subtitle(camera, devices), subtitle);

        SettingsFixture env({camera});
        // Set before the view is made, so that its rows can already name the connected device. The
        // sidebar must then agree with the function called directly above.
        env.devices = devices;
        const auto view = env.makeView();
        QCOMPARE(rowText(*view, 1, SidebarModel::subtitleRole), subtitle);
    }

    // The column title follows the page: the camera's name as it is typed, "Camera" and
    // "Untitled camera" without one, and "Varno" over the placeholder when the page's camera has
    // gone from the store behind the window's back.
    void columnTitleAndPlaceholder()
    {
        const CameraSource a = settingsCamera(QStringLiteral("Garage"));
        const CameraSource b = settingsCamera(QString());
        SettingsFixture env({a, b});
        const auto view = env.makeView();
        QCOMPARE(view->columnTitle(), QStringLiteral("Garage"));

        view->editor()->header()->nameField()->setFocus();
        QTest::keyClicks(view->editor()->header()->nameField(), QStringLiteral(" door"));
        // The title and the row follow the keys as they are typed; nothing here presses Return or
        // leaves the field first.
        QCOMPARE(view->columnTitle(), QStringLiteral("Garage door"));
        QCOMPARE(rowText(*view, 1), QStringLiteral("Garage door"));

        view->setPage(SettingsPage::of(b.id));
        QCOMPARE(view->columnTitle(), QStringLiteral("Camera"));
        QCOMPARE(rowText(*view, 2), QStringLiteral("Untitled camera"));

        // Removed through the store and not the sidebar, so no next camera is chosen and the page
        // is left pointing at one that is gone. That is how the placeholder comes up.
        env.store->remove(b.id);
        QVERIFY(!view->editor());
        QCOMPARE(view->columnTitle(), QStringLiteral("Varno"));
        QCOMPARE(view->placeholderText(), QStringLiteral("Pick a camera on the left to edit it."));
        // The first removal left camera A to pick, so the text spoke of picking. With none left it
        // must speak of adding, though the page itself has not changed in between.
        env.store->remove(a.id);
        QCOMPARE(view->placeholderText(), QStringLiteral("Add a camera with + on the left."));

        view->setPage(SettingsPage::general());
        QCOMPARE(view->columnTitle(), QStringLiteral("General"));
    }

    // Every control the keyboard reaches has a name for screen readers, on every kind of page.
    void newerVersionNote_data()
    {
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<QString>("note"); // empty: no note shows
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << "1 camera in the list needs a newer version of Varno.";
        QTest::newRow("three") << 3 << "3 cameras in the list need a newer version of Varno.";
    }

    // Cameras this version cannot read stay in the list unseen; under the list, above + and −,
    // the sidebar says how many there are.
    void newerVersionNote()
    {
        QFETCH(int, unreadable);
        QFETCH(QString, note);
        const CameraSource door = settingsCamera(QStringLiteral("Door"));
        // The entries start from the program's own encoding, so the ones made below differ from a
        // readable camera in nothing but their id and kind.
        QJsonArray stored = QJsonDocument::fromJson(CameraSource::encodeList({door, door})).array();
        stored.removeLast();
        for (int i = 0; i < unreadable; ++i) {
            QJsonObject newer = stored.first().toObject();
            newer.insert(QStringLiteral("id"), canonicalUuid(QUuid::createUuid()));
            newer.insert(QStringLiteral("kind"), QStringLiteral("webrtc"));
            // Even entries go to the front and odd ones to second place. Three of them give N0
            // Door, then N0 N1 Door, then N2 N0 N1 Door, so the readable camera ends up behind
            // them all.
            stored.insert(i % 2 ? 1 : 0, newer);
        }
        SettingsFixture env;
        env.loadStoredList(QJsonDocument(stored).toJson(QJsonDocument::Compact));
        const auto view = env.makeView();

        // The section heading, the one camera and General.
        QCOMPARE(view->sidebar()->model()->rowCount(), 3);
        // Door is in row 1 although entries come before it in the stored list: the unreadable ones
        // take no row and leave no gap.
        QCOMPARE(rowText(*view, 1), QStringLiteral("Door"));
        QLabel* line = view->sidebar()->newerVersionNote();
        // Asks whether the line would show along with the view, so the answer does not depend on
        // the window being on screen.
        QCOMPARE(line->isVisibleTo(view.get()), !note.isEmpty());
        if (note.isEmpty())
            return;
        QCOMPARE(line->text(), note);
        // The widgets may have different parents, so their positions are brought into the view's
        // coordinates before they are compared.
        const auto top = [&](const QWidget* w) { return w->mapTo(view.get(), QPoint()).y(); };
        QVERIFY(top(line) >= top(view->sidebar()->list()) + view->sidebar()->list()->height());
        QVERIFY(top(view->sidebar()->addButton()) >= top(line) + line->height());
    }

    void everyControlHasAName_data()
    {
        QTest::addColumn<int>("kind"); // -1: the General page
        QTest::newRow("General") << -1;
        // The cases come from the list of kinds, so a kind added there is checked here without a
        // new row. The kind travels as an int to leave -1 free for General.
        for (const SourceKind kind : allSourceKinds)
            QTest::newRow(qPrintable(rawValue(kind))) << int(kind);
    }

    void everyControlHasAName()
    {
        QFETCH(int, kind);
        SettingsFixture env;
        env.ffmpeg.reset();
        const auto view = env.makeView(true);
        if (kind >= 0)
            view->add(SourceKind(kind));

        int reached = 0;
        for (QWidget* widget : view->findChildren<QWidget*>()) {
            // Keeps the widgets that Tab can stop at. The focus policy is tested as a bit, because
            // the strong and wheel policies include Tab focus too.
            if (!widget->isVisibleTo(view.get()) || !(widget->focusPolicy() & Qt::TabFocus) ||
                !widget->isEnabled())
                continue;
            ++reached;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     widget->metaObject()->className());
        }
        // Guards against a pass with nothing checked: if the page stayed empty or the filter
        // matched no widget, the loop above would find no fault.
        QVERIFY(reached >= (kind < 0 ? 6 : 8));
    }

    // Each camera page gets an editor of its own; another camera page replaces it, and its
    // preview stops before the next one starts.
    void everyCameraPageHasAFreshEditor()
    {
        const CameraSource a = settingsCamera(QStringLiteral("A"));
        const CameraSource b = settingsCamera(QStringLiteral("B"));
        SettingsFixture env({a, b});
        const auto view = env.makeView();
        // A QPointer turns null when its object is destroyed, which lets the test see the old
        // editor go without touching a dangling pointer.
        const QPointer<SourceEditor> first = view->editor();

        view->sidebar()->list()->setCurrentIndex(view->sidebar()->model()->index(2));
        QCOMPARE(view->page(), SettingsPage::of(b.id));
        QVERIFY(view->editor() != first);
        QCOMPARE(view->editor()->camera(), b.id);
        // The new editor is in place at once, but the old one may be destroyed in a later turn of
        // the event loop, so its end is waited for.
        QTRY_VERIFY(!first);
    }
};

VARNO_TEST_MAIN(TestSettingsView)
#include "test_settings_view.moc"
