#include "app/app_delegate.h"
#include "app/check_column_style.h"
#include "app/fallback_window.h"
#include "app/popup_window.h"
#include "app/settings_window.h"
#include "app/tray_menu.h"
#include "platform/connectivity_events.h"
#include "popover/popover_view.h"
#include "settings/settings_view.h"
#include "settings/source_editor.h"
#include "sources/source_store.h"
#include "stream/stream_controller.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/recording_pipelines.h"
#include "support/test_main.h"
#include "viewer/viewer.h"
#include "widgets/symbols.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Cameras whose address cannot be used fail at once, without network or retry.
CameraSource camera(const QString& name, SourceKind kind, bool inGrid = true)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = name;
    source.kind = kind;
    source.url = QStringLiteral("no scheme here");
    // Written explicitly for each camera, so that the number of tiles in grid mode is known in
    // advance.
    source.inGrid = inGrid;
    return source;
}

// How an entry reads: its text, " ✓" when checked, "—" for a separator.
QStringList entries(const QMenu& menu)
{
    // The text is taken raw, before Qt interprets it, so a camera called "Garage & drive" reads
    // "Garage && drive" here.
    QStringList result;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            result.append(QStringLiteral("—"));
        else
            result.append(action->text() +
                          (action->isChecked() ? QStringLiteral(" ✓") : QString()));
    }
    return result;
}

// Compares the whole raw text, without the check mark that entries() adds, and returns the first
// match or null.
QAction* entryNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestAppDelegate : public QObject
{
    Q_OBJECT

private:
    // Held by pointer, like the settings and the store, so that each test can start with new ones.
    std::unique_ptr<QTemporaryDir> dir_;
    // A second settings object over the store's file: the tests use it to preset and read back
    // values such as "viewMode", and the delegate and its controllers receive it too.
    std::shared_ptr<QSettings> settings_;
    std::unique_ptr<SourceStore> store_;
    // Time passes only by hand here. The number of pending delays tells whether a stream is
    // waiting for its retry.
    ManualDelays delays_;
    std::shared_ptr<ConnectivityEvents> connectivity_ = std::make_shared<ConnectivityEvents>();
    // Records every pipeline the controllers make, so that a test can find a camera's sink and
    // deliver pictures or failures itself. The records pile up over the tests; compare against a
    // count taken earlier, not against a fixed number.
    RecordingPipelines pipelines_{true};
    // Raised by the replaced quit action, which lets the tests see a quit without ending the test
    // program.
    int quits_ = 0;
    // The list last passed to setCameras(), kept so that tests can name cameras by index and
    // compare their ids.
    QList<CameraSource> cameras_;

    QString settingsFile() const { return dir_->filePath(QStringLiteral("Varno.conf")); }

    AppDelegate::Options options()
    {
        AppDelegate::Options options;
        options.store = store_.get();
        options.settings = settings_;
        // The settings and the clock are captured by value: the shared pointer keeps the settings
        // alive as long as the factory, and the copied clock still reports to delays_, which
        // comingBackRetriesAtOnce() relies on. The pipelines are reached through the test object,
        // which therefore has to outlive the delegate.
        options.makeController = [this, settings = settings_, delays = delays_](QObject* parent) {
            return new StreamController(parent, settings, delays.factory(), pipelines_.factory());
        };
        // No tray yet, and the wait for one never ends unless a test says otherwise.
        options.trayAvailable = [] { return false; };
        options.trayWait = std::chrono::hours(1);
        // Even with no delay the launch actions wait for the event loop; launchArguments() checks
        // that they have not run when the launch call returns.
        options.launchDelay = std::chrono::milliseconds(0);
        options.quit = [this] { ++quits_; };
        options.connectivity = connectivity_;
        return options;
    }

    void setCameras(QList<CameraSource> cameras)
    {
        // The copy has to come before the move, which leaves the parameter without its cameras.
        cameras_ = cameras;
        store_->setSources(std::move(cameras));
    }

    bool streamsStopped(const Viewer& viewer) const
    {
        // Looks at both modes at once: no tiles for the grid, and a single controller that is idle
        // and has no camera.
        return viewer.tiles().isEmpty() && viewer.single().status() == Status::idle() &&
               !viewer.single().source();
    }

private Q_SLOTS:
    // Points the standard locations at test directories, so that the tests do not touch the user's
    // own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Any other warning fails the test. The offscreen platform the tests run on warns that
        // it cannot raise windows, grab the keyboard or pass size hints to a window manager, and
        // QSystemTrayIcon's X11 back end connects by name to a signal only the xcb platform has.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(
            "^(?!This plugin does not support (raise\\(\\)|propagateSizeHints\\(\\)|grabbing the "
            "keyboard)$|QObject::connect: No such signal "
            "QPlatformNativeInterface::systemTrayWindowChanged\\(QScreen\\*\\)$)")));
        // The directory comes first because both settings objects below take their path from it.
        dir_ = std::make_unique<QTemporaryDir>();
        settings_ = std::make_shared<QSettings>(settingsFile(), QSettings::IniFormat);
        store_ = std::make_unique<SourceStore>(
            std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat));
        quits_ = 0;
        // Three kinds of camera, of which only the middle one stays out of the grid: grid mode
        // therefore has two tiles. The ampersand in the last name exercises the escaping of menu
        // texts.
        setCameras({camera(QStringLiteral("Front door"), SourceKind::mjpeg),
                    camera(QStringLiteral("Garden"), SourceKind::snapshot, false),
                    camera(QStringLiteral("Garage & drive"), SourceKind::ffmpeg)});
    }

    void cleanup()
    {
        // Torn down in the reverse order of init(): a settings object writes its pending changes
        // when it is destroyed, so the directory has to go last.
        store_.reset();
        settings_.reset();
        dir_.reset();
    }

    void menuEntries_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("selected"); // -1: none, 99: a deleted camera
        QTest::addColumn<QStringList>("expected");

        const QStringList tail{QStringLiteral("Full Screen"), QStringLiteral("—"),
                               QStringLiteral("Settings…"),
                               QStringLiteral("—"), QStringLiteral("Quit Varno")};
        QTest::newRow("no cameras")
            << 0 << "single" << -1 << QStringList{QStringLiteral("Multi-camera view")} + tail;
        QTest::newRow("single mode, selection")
            << 3 << "single" << 1
            << QStringList{"Front door", "Garden ✓", "Garage && drive", "Keep on Top", "—",
                           "Multi-camera view"} +
                   tail;
        QTest::newRow("single mode, no selection")
            << 3 << "single" << -1
            << QStringList{"Front door ✓", "Garden", "Garage && drive", "Keep on Top", "—",
                           "Multi-camera view"} +
                   tail;
        QTest::newRow("single mode, selected camera deleted")
            << 3 << "single" << 99
            << QStringList{"Front door ✓", "Garden", "Garage && drive", "Keep on Top", "—",
                           "Multi-camera view"} +
                   tail;
        QTest::newRow("grid mode")
            << 3 << "grid" << 1
            << QStringList{"Front door", "Garden", "Garage && drive", "Keep on Top", "—",
                           "Multi-camera view ✓"} +
                   tail;
    }

    void menuEntries()
    {
        QFETCH(int, cameras);
        QFETCH(QString, mode);
        QFETCH(int, selected);
        QFETCH(QStringList, expected);

        // Cuts the list to the row's length, so 0 gives an empty store. From here on cameras_ is
        // the shortened list too, which the index lookups below depend on.
        setCameras(cameras_.mid(0, cameras));
        if (selected == 99)
            store_->setSelectedID(QUuid::createUuid());
        else if (selected >= 0)
            store_->setSelectedID(cameras_[selected].id);
        // Stored before the delegate is constructed, so that it starts in the row's mode.
        settings_->setValue(QStringLiteral("viewMode"), mode);

        AppDelegate delegate(options());
        QMenu& menu = delegate.menu().menu();
        // Emitted by hand: the entries are filled in when the menu is about to open, and this does
        // so without showing it.
        Q_EMIT menu.aboutToShow();
        QCOMPARE(entries(menu), expected);
        // The checkmark gets a column of its own beside the symbols.
        QVERIFY(qobject_cast<CheckColumnStyle*>(menu.style()));

        QCOMPARE(entryNamed(menu, "Settings…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QCOMPARE(entryNamed(menu, "Quit Varno")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        // Rebuilt, not appended to, each time it opens.
        Q_EMIT menu.aboutToShow();
        QCOMPARE(entries(menu), expected);

        // Every camera entry shows an icon and, chosen, names its own camera.
        QSignalSpy picked(&delegate.menu(), &TrayMenu::sourcePicked);
        // Camera entries come first in the menu, in store order, so an entry's position is also
        // its camera's index. Taking the signal out of the spy in each round makes the size check
        // mean exactly one signal per choice.
        for (int i = 0; i < cameras; ++i) {
            QAction* entry = menu.actions().at(i);
            QVERIFY(!entry->icon().isNull());
            entry->trigger();
            QCOMPARE(picked.size(), 1);
            QCOMPARE(picked.takeFirst().at(0).value<QUuid>(), cameras_[i].id);
        }
    }

    void kindSymbols_data()
    {
        // The kind travels as a plain int and is cast back in the test, which spares the enum a
        // metatype declaration.
        QTest::addColumn<int>("kind");
        for (const SourceKind kind : allSourceKinds)
            QTest::newRow(qPrintable(rawValue(kind))) << int(kind);
    }

    // Each kind has a symbol of its own, drawn even without an icon theme, and its cameras'
    // entries show it.
    void kindSymbols()
    {
        QFETCH(int, kind);
        const QString name = TrayMenu::symbolName(SourceKind(kind));
        // Being in this list means that the symbol has a bundled drawing to fall back on when the
        // theme has no icon for it.
        QVERIFY2(Symbols::names().contains(name), qPrintable(name));
        for (const SourceKind other : allSourceKinds) {
            if (other != SourceKind(kind))
                QVERIFY(TrayMenu::symbolName(other) != name);
        }

        setCameras({camera(QStringLiteral("Porch"), SourceKind(kind))});
        AppDelegate delegate(options());
        QMenu& menu = delegate.menu().menu();
        Q_EMIT menu.aboutToShow();
        // The expected icon has to be made in the menu's own text colour, or a bundled drawing
        // would differ in tint from the one in the entry.
        const QColor text = menu.palette().color(QPalette::Text);
        const QSize size(16, 16);
        // Icons have no equality operator, so both are rendered at the same size and compared
        // pixel by pixel.
        QCOMPARE(menu.actions().at(0)->icon().pixmap(size).toImage(),
                 Symbols::icon(name, text).pixmap(size).toImage());
    }

    // Choosing a camera while the popup is closed shows it large at once.
    void pickingACameraShowsItLarge()
    {
        // Starts in grid mode, so that the switch to single mode below is a real change.
        settings_->setValue(QStringLiteral("viewMode"), QStringLiteral("grid"));
        AppDelegate delegate(options());
        QMenu& menu = delegate.menu().menu();
        Q_EMIT menu.aboutToShow();
        // Position 2 is "Garage & drive": the cameras stand at the top, with no separator before
        // them.
        menu.actions().at(2)->trigger();

        QCOMPARE(store_->selectedID(), std::optional(cameras_[2].id));
        QCOMPARE(delegate.viewer().mode(), Viewer::Mode::single);
        // The mode must be stored as well as applied, so that the next start shows the camera
        // large again.
        QCOMPARE(settings_->value(QStringLiteral("viewMode")).toString(), QStringLiteral("single"));
        QVERIFY(delegate.popup()->isVisible());
        QVERIFY(delegate.viewer().visible());
        QCOMPARE(delegate.viewer().single().source(), std::optional(cameras_[2]));
    }

    void pickingNoCameraIsIgnored()
    {
        AppDelegate delegate(options());
        // A null id stands for no camera: neither the selection nor the popup may change.
        delegate.pickSource(QUuid());
        QCOMPARE(store_->selectedID(), std::nullopt);
        QVERIFY(!delegate.popup()->isVisible());
    }

    void multiCameraViewShowsTheGrid()
    {
        AppDelegate delegate(options());
        QMenu& menu = delegate.menu().menu();
        Q_EMIT menu.aboutToShow();
        entryNamed(menu, QStringLiteral("Multi-camera view"))->trigger();

        QCOMPARE(delegate.viewer().mode(), Viewer::Mode::grid);
        QVERIFY(delegate.popup()->isVisible());
        QCOMPARE(delegate.viewer().tiles().size(), 2); // the grid members only
    }

    // Streams run exactly while the popup shows.
    void clickTogglesThePopup()
    {
        // Clicks further apart than a double click's, without waiting for them.
        QStyleHints* hints = QGuiApplication::styleHints();
        const int interval = hints->mouseDoubleClickInterval();
        // The style hints belong to the whole application, so the guard below puts the interval
        // back, also when a failed check returns from the test early.
        hints->setMouseDoubleClickInterval(0);
        const auto restore =
            qScopeGuard([hints, interval] { hints->setMouseDoubleClickInterval(interval); });
        AppDelegate delegate(options());
        delegate.statusItemClicked();
        QVERIFY(delegate.popup()->isVisible());
        QVERIFY(delegate.viewer().visible());
        QCOMPARE(delegate.viewer().single().source(), std::optional(cameras_[0]));

        delegate.statusItemClicked();
        QVERIFY(!delegate.popup()->isVisible());
        QVERIFY(!delegate.viewer().visible());
        QVERIFY(streamsStopped(delegate.viewer()));

        // The popup is closed here, so changing the mode starts no stream; the two tiles appear
        // with the click that follows.
        delegate.viewer().setMode(Viewer::Mode::grid);
        delegate.statusItemClicked();
        QCOMPARE(delegate.viewer().tiles().size(), 2);
        // Escape has to stop the streams just as the second click on the icon does.
        QTest::keyClick(delegate.popup(), Qt::Key_Escape);
        QVERIFY(!delegate.popup()->isVisible());
        QVERIFY(streamsStopped(delegate.viewer()));
    }

    // A click outside closes the popup. A tray host in another process reports that click, when
    // it lands on the icon, as an activation afterwards: that must not open the popup again.
    void clickOutsideClosesThePopupForGood()
    {
        AppDelegate delegate(options());
        delegate.statusItemClicked();
        PopupWindow& popup = *delegate.popup();
        QVERIFY(popup.isVisible());

        // The position is relative to the popup, so negative coordinates lie outside it. An open
        // popup receives such presses itself, which is why the event is sent to it.
        QTest::mousePress(&popup, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(!popup.isVisible());
        QVERIFY(streamsStopped(delegate.viewer()));

        delegate.statusItemClicked(); // the tray's late report of the same click
        QVERIFY(!popup.isVisible());
        QVERIFY(!delegate.viewer().visible());

        // Only that click is swallowed: a later one opens the popup again.
        QTRY_VERIFY(!popup.justClosedFromOutside());
        // The wait above lets the popup forget the outside click; a click sent before that would
        // be taken for the late report and swallowed.
        delegate.statusItemClicked();
        QVERIFY(popup.isVisible());
    }

    // The second click of the double click that opened the popup lands on the icon, outside the
    // popup: it leaves the popup open. A click elsewhere closes it.
    void doubleClickLeavesThePopupOpen()
    {
        const QPoint icon(300, 5);
        // The cursor is placed before the first click because the spot where it stands when the
        // popup opens counts as the icon's place.
        QCursor::setPos(icon);
        AppDelegate delegate(options());
        delegate.statusItemClicked();
        PopupWindow& popup = *delegate.popup();
        QVERIFY(popup.isVisible());

        // Mouse events take positions in the widget's own coordinates, so the screen position of
        // the icon is converted first.
        QTest::mousePress(&popup, Qt::LeftButton, {}, popup.mapFromGlobal(icon));
        QVERIFY(popup.isVisible());
        QTest::mouseRelease(&popup, Qt::LeftButton, {}, popup.mapFromGlobal(icon));
        delegate.statusItemClicked(); // the same, reported by a tray without the popup's grab
        QVERIFY(popup.isVisible());

        // The same kind of press, outside the popup but away from the icon, shows that it is the
        // position that kept the popup open.
        QTest::mousePress(&popup, Qt::LeftButton, {}, popup.mapFromGlobal(QPoint(900, 500)));
        QVERIFY(!popup.isVisible());
    }

    // Tab reaches the popup's controls; Enter and Space press them.
    void popupWorksFromTheKeyboard()
    {
        AppDelegate delegate(options());
        delegate.showPopover();
        // Names the focused widget by its accessible name, or else by its button text. The result
        // is empty when nothing has focus or the widget has neither.
        const auto focusName = [] {
            const QWidget* focused = QApplication::focusWidget();
            if (!focused)
                return QString();
            if (!focused->accessibleName().isEmpty())
                return focused->accessibleName();
            const auto* button = qobject_cast<const QAbstractButton*>(focused);
            return button ? button->text() : QString();
        };
        // Presses Tab until the named control has focus. The limit of 12 ends the search when the
        // control cannot be reached. With a null widget Qt Test finds the receiver from the
        // current keyboard focus, as for a real key press.
        const auto tabTo = [&](const QString& name) {
            for (int i = 0; i < 12 && focusName() != name; ++i)
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            return focusName() == name;
        };

        // The single camera fails ("no scheme here"): its "Try Again" is reachable too.
        QTRY_VERIFY(delegate.viewer().single().status().isFailed());
        for (const QString& name :
             {QStringLiteral("Camera"), QStringLiteral("Settings"), QStringLiteral("Try Again")})
            QVERIFY2(tabTo(name), qPrintable(name));

        // Return is handled by an animated click, which releases the button a moment later; hence
        // the mode is waited for instead of compared at once.
        QVERIFY(tabTo(QStringLiteral("Multi-camera view")));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QTRY_COMPARE(delegate.viewer().mode(), Viewer::Mode::grid);
        QVERIFY(delegate.popup()->isVisible());

        // A tile is found under its camera's name, and pressing it must select that camera as well
        // as leave the grid.
        QVERIFY(tabTo(cameras_[2].name));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QTRY_COMPARE(delegate.viewer().mode(), Viewer::Mode::single);
        QCOMPARE(store_->selectedID(), std::optional(cameras_[2].id));
    }

    void popupTakesTheContentsSize_data()
    {
        QTest::addColumn<QVariant>("popoverWidth");
        QTest::addColumn<int>("singleWidth");
        QTest::newRow("default") << QVariant() << 400;
        // The grid is half as wide again as the single view: 520 × 3 / 2 gives 780 pixels, and the
        // default of 400 gives 600.
        QTest::newRow("wide") << QVariant(520) << 520; // the grid still fits offscreen's 800 px
    }

    void popupTakesTheContentsSize()
    {
        QFETCH(QVariant, popoverWidth);
        QFETCH(int, singleWidth);
        // An invalid value leaves the key out of the file, so the first row tests the built-in
        // width.
        if (popoverWidth.isValid())
            settings_->setValue(QStringLiteral("popoverWidth"), popoverWidth);

        AppDelegate delegate(options());
        delegate.showPopover();
        PopupWindow& popup = *delegate.popup();
        QCOMPARE(popup.width(), singleWidth);
        QCOMPARE(popup.size(), popup.content().sizeHint());

        delegate.showGrid();
        // The popup follows its content's new size hint after the mode change, so the width is
        // given time to settle.
        QTRY_COMPARE(popup.width(), singleWidth * 3 / 2);
        QCOMPARE(popup.size(), popup.content().sizeHint());
    }

    void quitStopsEveryStream()
    {
        AppDelegate delegate(options());
        delegate.showPopover();
        // Makes sure that a stream is running first; otherwise the check for stopped streams at
        // the end would prove nothing.
        QVERIFY(delegate.viewer().single().source());
        QMenu& menu = delegate.menu().menu();
        Q_EMIT menu.aboutToShow();
        entryNamed(menu, QStringLiteral("Quit Varno"))->trigger();
        QCOMPARE(quits_, 1);
        QVERIFY(streamsStopped(delegate.viewer()));
    }

    // Typed in the settings window and quit at once, before the pause after typing: the address
    // is in the settings file and the token in the keyring, which quitting waits for.
    void quitWritesWhatWasJustTyped()
    {
        const std::shared_ptr<MemoryTokenBackend> keyring = MemoryTokenBackend::install();
        // Declared before the delegate and so run after the delegate's destruction: the in-memory
        // keyring stays installed while the delegate may still use it.
        const auto restore = qScopeGuard([] { Keychain::setBackend({}); });
        AppDelegate delegate(options());
        delegate.openSettings();
        auto* view = delegate.settingsWindow()->findChild<SettingsView*>();
        // The settings open on a camera's page here, so an editor exists, and its fields belong to
        // the first camera.
        QVERIFY(view && view->editor());
        SourceEditor* editor = view->editor();
        QTest::keyClicks(editor->addressField(), QStringLiteral("/typed"));
        // A keyring slow to answer, as one that asks to be unlocked.
        keyring->hold();
        QTest::keyClicks(editor->tokenField(), QStringLiteral("typed-token"));
        // The timer can fire only when the event loop runs, and nothing runs it between here and
        // quit(). The token therefore arrives only if quit() keeps handling events while it waits
        // for the keyring.
        QTimer::singleShot(100, this, [&] { keyring->release(); });

        delegate.quit();
        QCOMPARE(quits_, 1);
        QCOMPARE(keyring->items().value(canonicalUuid(cameras_.first().id)),
                 QStringLiteral("typed-token"));
        // A new store over the same file reads the list as the next start would. The typed text
        // was added at the end of the old address.
        SourceStore reread(std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat));
        QCOMPARE(reread.sources().first().url, cameras_.first().url + QStringLiteral("/typed"));
    }

    void menuShortcutsWorkInThePopup()
    {
        AppDelegate delegate(options());
        delegate.showPopover();
        // The shortcuts belong to menu entries, yet they must work while the popup has the
        // keyboard and the menu is closed.
        QTest::keyClick(delegate.popup(), Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(delegate.settingsWindow() && delegate.settingsWindow()->isVisible());
        QVERIFY(!delegate.popup()->isVisible());

        // Opening the settings closed the popup, so it is shown again before the second shortcut
        // is tried.
        delegate.showPopover();
        QTest::keyClick(delegate.popup(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits_, 1);
        QVERIFY(streamsStopped(delegate.viewer()));
    }

    // The page first, then the window's name, as the taskbar shows it.
    void settingsWindowTitleFollowsThePage()
    {
        AppDelegate delegate(options());
        // The selection is made before the settings open, because the window starts on the
        // selected camera's page.
        store_->setSelectedID(cameras_[2].id);
        delegate.openSettings();
        SettingsWindow* window = delegate.settingsWindow();
        auto* view = window->findChild<SettingsView*>();
        QVERIFY(view);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Garage & drive — Varno Settings"));

        // Only the name changes and the ids stay, so the window remains on the same camera and has
        // to pick up its new name.
        QList<CameraSource> renamed = cameras_;
        renamed[2].name = QStringLiteral("Carport");
        setCameras(renamed);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Carport — Varno Settings"));
        view->setPage(SettingsPage::general());
        QCOMPARE(window->windowTitle(), QStringLiteral("General — Varno Settings"));
    }

    void settingsWindowIsMadeOnce()
    {
        AppDelegate delegate(options());
        // The window is created on first use, so there is none before openSettings() is called.
        QCOMPARE(delegate.settingsWindow(), nullptr);
        delegate.showPopover();
        delegate.openSettings();

        SettingsWindow* window = delegate.settingsWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!delegate.popup()->isVisible()); // the popup closes first
        QCOMPARE(window->size(), QSize(820, 580));

        window->close(); // only hides
        QVERIFY(!window->isVisible());
        QCOMPARE(quits_, 0);
        delegate.openSettings();
        // The same pointer shows that closing kept the window and reopening did not build another.
        QCOMPARE(delegate.settingsWindow(), window);
        QVERIFY(window->isVisible());
    }

    // The window's place and size last across runs.
    void settingsWindowKeepsItsGeometry()
    {
        // At least the content's minimum size, 760 × 520.
        const QRect placed(130, 90, 800, 560);
        {
            // The inner block ends this delegate's life, as the end of a run would. Only what it
            // stored can reach the second delegate below.
            AppDelegate delegate(options());
            delegate.openSettings();
            delegate.settingsWindow()->setGeometry(placed);
            delegate.settingsWindow()->close();
        }
        // Checks the stored value separately, so that a failure shows whether saving or restoring
        // the geometry went wrong.
        QVERIFY(!settings_->value(QStringLiteral("VarnoSettings")).toByteArray().isEmpty());

        AppDelegate delegate(options());
        delegate.openSettings();
        QCOMPARE(delegate.settingsWindow()->geometry(), placed);
    }

    void launchArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("popup");
        QTest::addColumn<bool>("settings");
        QTest::newRow("open") << QStringList{"--open"} << true << false;
        QTest::newRow("settings") << QStringList{"--settings"} << false << true;
        // Both, in this order: opening the settings closes the popup again.
        QTest::newRow("both") << QStringList{"--settings", "--open"} << false << true;
        // Arguments count only as a whole: a longer word or a single dash opens nothing.
        QTest::newRow("only exact arguments")
            << QStringList{"--opened", "-settings"} << false << false;
    }

    void launchArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, popup);
        QFETCH(bool, settings);

        AppDelegate delegate(options());
        delegate.applicationDidFinishLaunching(arguments);
        QVERIFY(!delegate.popup()->isVisible()); // not before the delay
        // Timers of the same delay fire in the order they were started.
        bool launchActionsRan = false;
        // Started after the delegate's own timers with the same delay, so once this flag is set
        // the launch actions have run. That also makes the rows meaningful in which nothing should
        // open.
        QTimer::singleShot(0, this, [&launchActionsRan] { launchActionsRan = true; });
        QTRY_VERIFY(launchActionsRan);
        QCOMPARE(delegate.popup()->isVisible(), popup);
        // The window is null in rows that never open the settings; the test for null comes first
        // and turns that into false.
        QCOMPARE(delegate.settingsWindow() && delegate.settingsWindow()->isVisible(), settings);
    }

    // "--camera <id>", at launch or from a later one, opens the popup on that camera, large;
    // an id that names no camera of the list opens nothing.
    void cameraArgumentShowsThatCamera()
    {
        settings_->setValue(QStringLiteral("viewMode"), QStringLiteral("grid"));
        AppDelegate delegate(options());
        delegate.applicationDidFinishLaunching(
            {QStringLiteral("--camera"), canonicalUuid(cameras_[1].id)});
        QTRY_VERIFY(delegate.popup()->isVisible());
        QCOMPARE(delegate.viewer().mode(), Viewer::Mode::single);
        QCOMPARE(delegate.viewer().single().source(), std::optional(cameras_[1]));
        QVERIFY(delegate.showsCamera(cameras_[1].id));
        QVERIFY(!delegate.showsCamera(cameras_[2].id));

        delegate.handleArguments({QStringLiteral("--camera=") + canonicalUuid(cameras_[2].id)});
        QCOMPARE(delegate.viewer().single().source(), std::optional(cameras_[2]));

        delegate.popup()->close();
        QVERIFY(!delegate.showsCamera(cameras_[2].id));
        delegate.handleArguments(
            {QStringLiteral("--camera"), canonicalUuid(QUuid::createUuid())});
        QVERIFY(!delegate.popup()->isVisible());
        QCOMPARE(delegate.viewer().single().source(), std::nullopt);
    }

    // Where notifications cannot bring a camera up, the menu names the last alert first, and
    // choosing it shows that camera.
    void menuNamesTheLastAlert()
    {
        AppDelegate delegate(options());
        delegate.menu().setLastAlert(
            TrayMenu::LastAlert{cameras_[1].id, QStringLiteral("Garden: Motion")});
        QMenu& menu = delegate.menu().menu();
        Q_EMIT menu.aboutToShow();
        QCOMPARE(entries(menu).mid(0, 3),
                 (QStringList{"Last alert: Garden: Motion", "—", "Front door ✓"}));
        QSignalSpy picked(&delegate.menu(), &TrayMenu::sourcePicked);
        menu.actions().at(0)->trigger();
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().at(0).value<QUuid>(), cameras_[1].id);
    }

    void laterLaunchesActAtOnce()
    {
        AppDelegate delegate(options());
        // A later launch reaches the running program through this call, which acts before it
        // returns, without the launch delay.
        delegate.handleArguments({QStringLiteral("--open")});
        QVERIFY(delegate.popup()->isVisible());
        delegate.handleArguments({QStringLiteral("--settings")});
        QVERIFY(delegate.settingsWindow()->isVisible());
        QVERIFY(!delegate.popup()->isVisible());
    }

    // With no tray the cameras open in an ordinary window; closing it ends Varno.
    void withoutTrayTheCamerasOpenInAWindow()
    {
        AppDelegate::Options noTray = options();
        // With no tray and no time to wait for one, the window is already there when the launch
        // call returns.
        noTray.trayWait = std::chrono::milliseconds(0);
        AppDelegate delegate(noTray);
        delegate.applicationDidFinishLaunching({});

        FallbackWindow* window = delegate.fallbackWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Varno"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Allows two pixels of difference, because halving odd sizes rounds the two centres
        // differently.
        QVERIFY((window->geometry().center() - screen.center()).manhattanLength() <= 2);
        QVERIFY(delegate.viewer().visible());
        QCOMPARE(delegate.viewer().single().source(), std::optional(cameras_[0]));

        delegate.statusItemClicked(); // nothing to toggle: the window stays
        delegate.showGrid();
        QVERIFY(window->isVisible());
        // The window takes the popup's part: switching to the grid starts the two grid cameras in
        // it.
        QCOMPARE(delegate.viewer().tiles().size(), 2);

        window->close();
        QCOMPARE(quits_, 1);
        QVERIFY(streamsStopped(delegate.viewer()));
    }

    void trayThatComesLateIsUsed()
    {
        bool available = false;
        AppDelegate::Options late = options();
        // Captured by reference, so setting the variable later changes what the delegate sees the
        // next time it asks for the tray.
        late.trayAvailable = [&available] { return available; };
        late.trayWait = std::chrono::milliseconds(60'000);
        AppDelegate delegate(late);
        delegate.applicationDidFinishLaunching({});
        QCOMPARE(delegate.trayIcon(), nullptr);

        available = true;
        // The delegate has to notice the tray by itself while it waits; the generous wait keeps
        // the fallback window from appearing first.
        QTRY_VERIFY(delegate.trayIcon());
        QCOMPARE(delegate.fallbackWindow(), nullptr);
    }

    // The network is back or the computer woke: a stream waiting for its retry starts at once.
    void comingBackRetriesAtOnce()
    {
        setCameras({camera(QStringLiteral("Front door"), SourceKind::mjpeg)});
        AppDelegate delegate(options());
        delegate.showPopover();
        StreamController& single = delegate.viewer().single();
        // The pipeline is made some time after the stream starts, so the test waits until there is
        // one to steer.
        QTRY_VERIFY(single.source() && pipelines_.of(single.source()->id));
        // The count so far includes pipelines from earlier tests, so the checks below compare with
        // it.
        const int made = int(pipelines_.records().size());

        Q_EMIT connectivity_->cameBack(); // nothing is waiting: nothing happens
        QCOMPARE(pipelines_.records().size(), made);

        // After this failure one delay is pending: the stream now waits for its retry, which is
        // the state that cameBack() must cut short.
        pipelines_.of(single.source()->id)->fail(QStringLiteral("Connection refused"), true);
        QCOMPARE(delays_.pending(), 1);
        Q_EMIT connectivity_->cameBack();
        // The wait is gone although the clock was never advanced, so the retry came from the
        // signal and not from the delay running out.
        QCOMPARE(delays_.pending(), 0);
        QCOMPARE(single.status(), Status::connecting());
        QTRY_COMPARE(pipelines_.records().size(), made + 1);
    }

    void frameCountsAreWrittenAtExit()
    {
        // The counts are written when the delegate is destroyed, so it lives in an inner block and
        // the file is read after that block.
        const QString file = dir_->filePath(QStringLiteral("stats.tsv"));
        {
            AppDelegate::Options counted = options();
            counted.statsFile = file;
            AppDelegate delegate(counted);
            delegate.showPopover();
            StreamController& single = delegate.viewer().single();
            QImage picture(16, 9, QImage::Format_RGB32);
            picture.fill(Qt::green);
            QTRY_VERIFY(single.source() && pipelines_.of(single.source()->id));
            const PipelineSink& sink = *pipelines_.of(single.source()->id);
            // Two pictures are delivered by hand, and the first field of the file must say 2.
            sink.deliver(picture);
            sink.deliver(picture);
        }
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = written.readAll().trimmed().split('\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[0], QByteArray("2"));
        QCOMPARE(fields[2], QByteArray("Front door"));
        // The conversion returns 0 for text that is not a number, which would pass the range check
        // alone; this flag tells the two apart. The paint time may also be −1, for a picture that
        // was never painted.
        bool number = false;
        QVERIFY(fields[3].toLongLong(&number) >= 0 && number);  // ms from showing to the first
        QVERIFY(fields[4].toLongLong(&number) >= -1 && number); // to the first paint, if any
        QVERIFY(fields[5].toLongLong(&number) >= 0 && number);  // to the first since the latest
    }
};

// The class with its Q_OBJECT macro is declared in a source file, so the generated meta-object
// code has to be included at the end, after the class is complete.
VARNO_TEST_MAIN(TestAppDelegate)
#include "test_app_delegate.moc"
