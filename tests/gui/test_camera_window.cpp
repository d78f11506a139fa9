/*
 * Builds a real AppDelegate over a temporary settings file and drives it as a user would, through
 * menu actions, keys and mouse events. Each test then compares what the windows show with the list
 * of pipelines that were started, so a stream that is duplicated, restarted or left running shows
 * up as a wrong count. init() prepares the settings, the store and three cameras, and options()
 * hands these to the delegate. The delegate is a local of the test and borrows the store, so it is
 * gone before cleanup() takes the store away. Time in the views moves only when a test fires a
 * delay by hand.
 */
#include "app/app_delegate.h"
#include "app/camera_window.h"
#include "app/camera_windows.h"
#include "app/full_screen_window.h"
#include "app/popup_window.h"
#include "app/tray_menu.h"
#include "platform/connectivity_events.h"
#include "popover/bottom_bar.h"
#include "popover/full_screen_view.h"
#include "popover/grid_view.h"
#include "popover/popover_view.h"
#include "popover/single_view.h"
#include "popover/tile_view.h"
#include "popover/video_content.h"
#include "sources/source_store.h"
#include "stream/stream_controller.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/recording_pipelines.h"
#include "support/test_main.h"
#include "viewer/viewer.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// "Keep on Top" and "Full Screen" through the program's own delegate: camera windows that stream
// with the popup closed, share their stream with the popup, come back after a restart; the whole
// screen's bound and the grid's cycle. Pipelines are inert recordings; the tests hand them
// pictures.

namespace {

// Every call makes a new id, so a test has to keep the returned value to find its camera again.
// With inGrid left at its default the camera counts as a grid tile.
CameraSource camera(const QString& name, bool inGrid = true)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = name;
    source.kind = SourceKind::mjpeg;
    source.url = QStringLiteral("http://127.0.0.1:9/") + name;
    source.inGrid = inGrid;
    return source;
}

QAction* entryNamed(const QMenu& menu, const QString& text)
{
    // Looks at the menu's own entries only, not inside submenus, and needs the exact text. The
    // first match wins; null means there is none, and the caller checks for that.
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QImage picture(QColor colour)
{
    // 64 × 36 is 16:9, the shape a camera window starts with, so delivering this picture does not
    // ask for another window size. The fill matters because a new QImage holds undefined pixels.
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Qt Test runs all the test functions on one object, so these members outlast a single test.
// init() replaces the directory, settings, store, pipelines and cameras each time; the two
// ManualDelays are not replaced.
class TestCameraWindow : public QObject
{
    Q_OBJECT

private:
    // Owns the directory on disk and deletes it when reset, so whatever still writes to the
    // settings file has to go first.
    std::unique_ptr<QTemporaryDir> dir_;
    std::shared_ptr<QSettings> settings_;
    std::unique_ptr<SourceStore> store_;
    ManualDelays delays_;
    // Kept apart from delays_, which goes to the stream controllers, so that firing or counting
    // the views' delays never touches a stream's.
    ManualDelays viewDelays_;
    std::unique_ptr<RecordingPipelines> pipelines_;
    // The same list the store gets, in the same order. Tests name cameras by position: 0 is Porch,
    // 1 is Yard, 2 is Shed.
    QList<CameraSource> cameras_;

    QString settingsFile() const { return dir_->filePath(QStringLiteral("Varno.conf")); }

    // Each call gives a fresh set of options over the same store and settings. A second delegate
    // built from it in one test therefore stands for the next start of the program.
    AppDelegate::Options options()
    {
        AppDelegate::Options options;
        options.store = store_.get();
        options.settings = settings_;
        // pipelines_ is reached through `this` when a controller is made, so the recordings asked
        // are those of the running test. The settings and delays are captured by value.
        options.makeController = [this, settings = settings_,
                                  delays = delays_](QObject* parent) {
            return new StreamController(parent, settings, delays.factory(),
                                        pipelines_->factory());
        };
        options.trayAvailable = [] { return false; };
        // With no tray reported, an hour keeps the wait for one from running out during a test.
        options.trayWait = std::chrono::hours(1);
        options.launchDelay = std::chrono::milliseconds(0);
        // Does nothing, so a test can call delegate.quit() and go on to check what quitting left
        // behind.
        options.quit = [] {};
        options.connectivity = std::make_shared<ConnectivityEvents>();
        options.viewDelays = viewDelays_.factory();
        return options;
    }

    // Pipelines still running for a camera.
    int running(const QUuid& id) const
    {
        int count = 0;
        // Records of ended pipelines stay in the list, hence the test for `alive`. A camera
        // stopped and started again has two records but counts as 1; a second pipeline beside the
        // first counts as 2.
        for (const auto& record : pipelines_->records())
            count += record->alive && record->context.source.id == id;
        return count;
    }

    // Opens the camera's window as a user does, from the tray menu's "Keep on Top".
    static CameraWindow* keepOnTop(AppDelegate& delegate, const QUuid& id)
    {
        // The menu is never popped up here, so the signal that precedes showing is sent by hand
        // before the submenu is asked for.
        QMenu& menu = delegate.menu().menu();
        Q_EMIT menu.aboutToShow();
        QMenu* onTop = delegate.menu().keepOnTopMenu();
        if (!onTop)
            return nullptr;
        // The entries are taken to follow the order of the store's sources, so Shed, third in the
        // list, is entry 2. The id must belong to a stored camera: for an unknown one the index
        // would be the size of the list.
        const int index = int(std::distance(
            delegate.viewer().store().sources().cbegin(),
            std::find_if(delegate.viewer().store().sources().cbegin(),
                         delegate.viewer().store().sources().cend(),
                         [&](const CameraSource& c) { return c.id == id; })));
        // The entry is a toggle. Called for a camera that already has a window, this closes it and
        // the lookup below returns null.
        onTop->actions().at(index)->trigger();
        return delegate.cameraWindows().window(id);
    }

private Q_SLOTS:
    // Sends QStandardPaths to test locations, away from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Any warning fails the test except the three named ones, which a platform plugin prints
        // for calls it lacks. The pattern is anchored at both ends, so a longer message that
        // merely starts like one of them still fails. Set in init() because Qt forgets it after
        // each test function.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(
            "^(?!This plugin does not support (raise\\(\\)|propagateSizeHints\\(\\)|grabbing the "
            "keyboard)$)")));
        MemoryTokenBackend::install();
        dir_ = std::make_unique<QTemporaryDir>();
        // Two QSettings objects on one file: within a process they share their contents, so what
        // the store writes and what a test sets through settings_ meet without a reload.
        settings_ = std::make_shared<QSettings>(settingsFile(), QSettings::IniFormat);
        store_ = std::make_unique<SourceStore>(
            std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat));
        pipelines_ = std::make_unique<RecordingPipelines>();
        cameras_ = {camera(QStringLiteral("Porch")), camera(QStringLiteral("Yard")),
                    camera(QStringLiteral("Shed"))};
        store_->setSources(cameras_);
        // Porch is the camera the popup's single view shows, which the sharing and bottom bar
        // tests rely on. It is selected after setSources() so that the id is already in the list.
        store_->setSelectedID(cameras_[0].id);
    }

    void cleanup()
    {
        // A QSettings writes its pending changes when destroyed, so the store and the settings go
        // before the directory that holds their file.
        store_.reset();
        settings_.reset();
        dir_.reset();
    }

    // The window opens in the lower right corner, above other windows, and streams while the
    // popup stays closed; its status dot and picture are the stream's.
    void streamsWithThePopupClosed()
    {
        AppDelegate delegate(options());
        // Yard is not the selected camera, so a pipeline for it cannot be one started for the
        // single view.
        CameraWindow* window = keepOnTop(delegate, cameras_[1].id);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!delegate.isShown());
        QVERIFY(window->windowFlags().testFlags(Qt::WindowStaysOnTopHint |
                                                Qt::FramelessWindowHint | Qt::Tool));
        QCOMPARE(window->width(), CameraWindow::initialWidth);
        // At 320 wide, 320 × 9 / 16 = 180.
        QCOMPARE(window->height(), 180); // 16:9 until the camera says otherwise
        const QRect available = window->screen()->availableGeometry();
        QVERIFY(available.contains(window->geometry()));
        // The margin to the corner is left open: the window must lie inside the available area
        // with its right and bottom edges past the centre.
        QVERIFY(window->geometry().right() > available.center().x());
        QVERIFY(window->geometry().bottom() > available.center().y());

        QTRY_COMPARE(running(cameras_[1].id), 1);
        StreamController* stream = delegate.viewer().windowStream(cameras_[1].id);
        QVERIFY(stream);
        pipelines_->of(cameras_[1].id)->deliver(picture(Qt::green));
        QTRY_COMPARE(stream->status(), Status::live());
        QVERIFY(window->view()->videoContent()->hasPicture());
        QCOMPARE(window->view()->videoContent()->stream(), stream);

        // A 4:3 camera makes the window 4:3, as wide as before.
        pipelines_->of(cameras_[1].id)->setAspect(4.0 / 3.0);
        // The width is kept and the height follows: 320 ÷ (4 / 3) = 240. The picture then fills
        // the window with no bars.
        QTRY_COMPARE(window->size(), QSize(320, 240));
        QCOMPARE(window->view()->pictureRect(), QRect(0, 0, 320, 240));

        // The tray's entry is checked now; choosing it again closes the window.
        Q_EMIT delegate.menu().menu().aboutToShow();
        QVERIFY(delegate.menu().keepOnTopMenu()->actions().at(1)->isChecked());
        QVERIFY(!delegate.menu().keepOnTopMenu()->actions().at(0)->isChecked());
        delegate.menu().keepOnTopMenu()->actions().at(1)->trigger();
        QVERIFY(!delegate.cameraWindows().window(cameras_[1].id));
        // A plain compare, not a QTRY one: the pipeline has to be stopped by the time trigger()
        // returns.
        QCOMPARE(running(cameras_[1].id), 0);
    }

    void sharedWithThePopup_data()
    {
        // The strings are the values stored under "viewMode", so each row runs the whole test in
        // another popup layout.
        QTest::addColumn<QString>("mode");
        QTest::newRow("single view") << "single";
        QTest::newRow("grid tile") << "grid";
    }

    // The popup showing a camera that has a window shows the window's stream: one pipeline for
    // the camera, before, while and after the popup shows, and after the window closes with the
    // popup still open.
    void sharedWithThePopup()
    {
        QFETCH(QString, mode);
        // Written before the delegate is built, so that it finds the mode already there.
        settings_->setValue(QStringLiteral("viewMode"), mode);
        AppDelegate delegate(options());
        // Porch is both the selected camera and the first grid tile, so one id serves both modes.
        const QUuid id = cameras_[0].id;
        QVERIFY(keepOnTop(delegate, id));
        StreamController* stream = delegate.viewer().windowStream(id);
        QTRY_COMPARE(running(id), 1);

        delegate.showPopover();
        QVERIFY(delegate.isShown());
        QTRY_COMPARE(running(id), 1);
        const PopoverView& content = delegate.popup()->content();
        if (mode == u"single") {
            // Compares addresses: the single view's controller has to be the window's very object,
            // not another one for the same camera.
            QCOMPARE(&delegate.viewer().single(), stream);
            QTRY_VERIFY(content.singleView());
            QCOMPARE(content.singleView()->videoContent()->stream(), stream);
        } else {
            QCOMPARE(delegate.viewer().tiles().size(), 3);
            QCOMPARE(delegate.viewer().tiles().at(0).stream, stream);
            // Yard has no window, so its tile needs a pipeline of its own.
            QTRY_COMPARE(running(cameras_[1].id), 1);
        }

        delegate.popup()->close();
        QTRY_COMPARE(running(id), 1);
        // No picture was ever delivered, so connecting is as far as the stream gets. Idle here
        // would mean that closing the popup had stopped the window's stream.
        QCOMPARE(stream->status(), Status::connecting());

        // Escape closes the window; the popup, open again, keeps streaming the camera once.
        delegate.showPopover();
        QTRY_COMPARE(running(id), 1);
        // The list grows with every pipeline started, so an unchanged size proves that none was
        // replaced, which running() alone would not show. Only single mode is held to this; in the
        // grid the running count is enough.
        const int pipelinesBefore = int(pipelines_->records().size());
        QTest::keyClick(delegate.cameraWindows().window(id), Qt::Key_Escape);
        QVERIFY(!delegate.cameraWindows().window(id));
        QTRY_COMPARE(running(id), 1);
        if (mode == u"single")
            QCOMPARE(pipelines_->records().size(), pipelinesBefore); // handed back, not restarted

        delegate.popup()->close();
        // Neither a window nor the popup shows the camera any more, so its last pipeline must end
        // at once.
        QCOMPARE(running(id), 0);
    }

    // Where the windows were and how large comes back at the next start; a closed one does not.
    void placeComesBackAfterRestart()
    {
        // Declared outside the block because the first delegate has to be destroyed before the
        // second one starts, and the place is compared after that.
        QRect moved;
        {
            AppDelegate delegate(options());
            delegate.applicationDidFinishLaunching({});
            CameraWindow* porch = keepOnTop(delegate, cameras_[0].id);
            CameraWindow* yard = keepOnTop(delegate, cameras_[2].id);
            QVERIFY(porch && yard);
            QVERIFY(porch->geometry() != yard->geometry());
            // 480 × 9 / 16 = 270, so the new size already has the window's shape and should be
            // stored unchanged.
            moved = QRect(porch->screen()->availableGeometry().topLeft() + QPoint(40, 60),
                          QSize(480, 270));
            porch->setGeometry(moved);
            yard->close();
            // Polls until the change reaches the settings. The single entry shows both that the
            // move was stored and that the closed window's place was dropped.
            QTRY_COMPARE(Preferences(settings_).cameraWindows(),
                         (QList<Preferences::CameraWindowPlace>{{cameras_[0].id, moved}}));
            delegate.quit();
            QCOMPARE(running(cameras_[0].id), 0);
        }
        // Quitting is not closing: the window stays stored.
        QCOMPARE(Preferences(settings_).cameraWindows().size(), 1);

        AppDelegate delegate(options());
        // The stored windows are expected right after this call, without running the event loop in
        // between.
        delegate.applicationDidFinishLaunching({});
        QCOMPARE(delegate.cameraWindows().cameras(), QList<QUuid>{cameras_[0].id});
        CameraWindow* porch = delegate.cameraWindows().window(cameras_[0].id);
        QVERIFY(porch->isVisible());
        QCOMPARE(porch->geometry(), moved);
        QTRY_COMPARE(running(cameras_[0].id), 1);

        // A camera deleted from the list takes its window with it.
        store_->setSources({cameras_[1], cameras_[2]});
        QVERIFY(!delegate.cameraWindows().window(cameras_[0].id));
        QVERIFY(Preferences(settings_).cameraWindows().isEmpty());
    }

    // Dragging a border resizes the window with the picture's aspect; dragging the picture moves.
    void dragMovesAndResizes()
    {
        AppDelegate delegate(options());
        CameraWindow* window = keepOnTop(delegate, cameras_[0].id);
        window->move(100, 100);
        QWidget* view = window->view();
        // Positions are relative to the view. (160, 90) is the middle of a 320 × 180 window, clear
        // of the borders that resize.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(160, 90));
        QTest::mouseMove(view, QPoint(200, 120));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 120));
        // The pointer went 40 right and 30 down, so (100, 100) becomes (140, 130).
        QTRY_COMPARE(window->pos(), QPoint(140, 130));

        // Two pixels inside the right edge, where a press takes hold of the border. Pulling it 160
        // further makes the width 320 + 160 = 480 and the height 480 × 9 / 16 = 270, while the top
        // left corner stays put.
        const QPoint right(window->width() - 2, 90);
        QTest::mousePress(view, Qt::LeftButton, {}, right);
        QTest::mouseMove(view, right + QPoint(160, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, right + QPoint(160, 0));
        QTRY_COMPARE(window->geometry(), QRect(140, 130, 480, 270));
    }

    // The whole screen's size in device pixels bounds the pictures while full screen; a normal
    // window, not a popup, leaves on Escape and gives the popup's bound back.
    void fullScreenBound()
    {
        AppDelegate delegate(options());
        delegate.showPopover();
        // Read before full screen changes it, for the comparison after Escape.
        const int popupBound = delegate.viewer().singlePixelSize();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        // The longer side in device pixels: a 1920 × 1080 screen with a ratio of 2 gives 3840.
        const int screenBound = std::max(pixels.width(), pixels.height());
        // If the two bounds were equal, the comparisons below could not tell which one is in
        // force.
        QVERIFY(screenBound > popupBound);

        delegate.popup()->content().bottomBar()->fullScreenAction()->trigger();
        FullScreenWindow* window = delegate.fullScreenWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowType(), Qt::Window);
        QTRY_VERIFY(window->isFullScreen());
        QTRY_VERIFY(!delegate.popup()->isVisible());
        QVERIFY(delegate.isShown() || window->isVisible());
        QCOMPARE(delegate.viewer().singlePixelSize(), screenBound);
        QCOMPARE(delegate.viewer().single().maxPixelSize(), screenBound);
        QVERIFY(delegate.viewer().single().status() != Status::idle());
        // The picture is as large as the screen takes at 16:9.
        const QSize whole = screen->geometry().size();
        // Here in logical pixels, unlike the bound. On 1920 × 1200 the width is the limit and
        // gives 1920 × 1080; on 2560 × 1080 the height is, and the width becomes 1080 × 16 / 9 =
        // 1920.
        const int width = std::min(whole.width(), whole.height() * 16 / 9);
        QTRY_COMPARE(window->content().singleView()->pictureRect().size(),
                     QSize(width, width * 9 / 16));

        // The bar shows while the pointer moves and hides 2 s after.
        QVERIFY(!window->content().barShown());
        window->content().pointerMoved();
        QVERIFY(window->content().barShown());
        // Ends the bar's wait by hand, so the test does not sit through it.
        QVERIFY(viewDelays_.fireNext(FullScreenView::barShownFor));
        QVERIFY(!window->content().barShown());

        // Sent to the picture rather than to the window: Escape has to work from the child too.
        QTest::keyClick(window->content().singleView(), Qt::Key_Escape);
        QTRY_VERIFY(!delegate.fullScreenWindow());
        QCOMPARE(delegate.viewer().singlePixelSize(), popupBound);
        // The popup closed when full screen began, so after Escape nothing shows the single stream
        // and it must stop.
        QCOMPARE(delegate.viewer().single().status(), Status::idle());
    }

    // C in the full-screen grid shows each grid camera large in turn, 10 s each, from the tiles'
    // own streams; C again goes back to the grid.
    void cycleShowsTheNextCamera()
    {
        settings_->setValue(QStringLiteral("viewMode"), QStringLiteral("grid"));
        AppDelegate delegate(options());
        delegate.toggleFullScreen(QGuiApplication::primaryScreen());
        FullScreenWindow* window = delegate.fullScreenWindow();
        QVERIFY(window);
        // A copy taken before the cycle starts, to check that the large view borrows these same
        // streams.
        const QList<Viewer::Tile> tiles = delegate.viewer().tiles();
        QCOMPARE(tiles.size(), 3);
        const int records = int(pipelines_->records().size());
        FullScreenView& view = window->content();
        QVERIFY(view.gridView());

        QTest::keyClick(window, Qt::Key_C);
        QVERIFY(view.cycling());
        QCOMPARE(view.cycledCamera(), cameras_[0].id);
        QCOMPARE(view.singleView()->videoContent()->stream(), tiles[0].stream);
        QVERIFY(!view.gridView()->isVisible());
        QVERIFY(viewDelays_.fireNext(FullScreenView::cycleStep));
        QCOMPARE(view.cycledCamera(), cameras_[1].id);
        QCOMPARE(view.singleView()->videoContent()->stream(), tiles[1].stream);
        // Two more steps go from Yard to Shed and then, past the last camera, round to Porch
        // again.
        QVERIFY(viewDelays_.fireNext(FullScreenView::cycleStep));
        QVERIFY(viewDelays_.fireNext(FullScreenView::cycleStep));
        QCOMPARE(view.cycledCamera(), cameras_[0].id);
        QCOMPARE(pipelines_->records().size(), records); // nothing started again

        QTest::keyClick(window, Qt::Key_C);
        QVERIFY(!view.cycling());
        QVERIFY(view.gridView()->isVisible());
        // Leaving the cycle must also drop the step still waiting; otherwise it would fire later,
        // over the grid.
        QCOMPARE(viewDelays_.pending(), 0);
        QTest::keyClick(window, Qt::Key_F11);
        QTRY_VERIFY(!delegate.fullScreenWindow());
    }

    void commandsNameTheirKeys_data()
    {
        // "where" selects the branch that fetches the menu in the test below, and any value other
        // than tray, bar or window ends up in full screen.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QKeySequence>("key");
        const QKeySequence none;
        QTest::newRow("tray: Full Screen") << "tray" << "Full Screen" << QKeySequence(Qt::Key_F11);
        QTest::newRow("bar: Keep on Top")
            << "bar" << "Keep on Top" << QKeySequence(Qt::CTRL | Qt::Key_T);
        QTest::newRow("bar: Full Screen") << "bar" << "Full Screen" << QKeySequence(Qt::Key_F11);
        QTest::newRow("window: Close") << "window" << "Close" << QKeySequence(Qt::Key_Escape);
        QTest::newRow("window: Show in Popup")
            << "window" << "Show in Popup" << QKeySequence(Qt::Key_Return);
        QTest::newRow("window: Full Screen")
            << "window" << "Full Screen" << QKeySequence(Qt::Key_F11);
        QTest::newRow("full screen: Cycle") << "full screen" << "Cycle" << QKeySequence(Qt::Key_C);
    }

    // Every new command is in a menu under its name, with its key.
    void commandsNameTheirKeys()
    {
        QFETCH(QString, where);
        QFETCH(QString, command);
        QFETCH(QKeySequence, key);
        // Cycling belongs to the grid, so that mode is stored before the delegate starts.
        if (where == u"full screen")
            settings_->setValue(QStringLiteral("viewMode"), QStringLiteral("grid"));
        AppDelegate delegate(options());
        QMenu* menu = nullptr;
        if (where == u"tray") {
            menu = &delegate.menu().menu();
            Q_EMIT menu->aboutToShow();
        } else if (where == u"bar") {
            // The popup is not shown here: the bar's menu has to hold its commands already.
            menu = delegate.popup()->content().bottomBar()->viewMenu();
        } else if (where == u"window") {
            CameraWindow* window = keepOnTop(delegate, cameras_[0].id);
            menu = window->contextMenu();
            // The button is checked by the name it gives to assistive tools, since its entry in
            // the menu is looked up separately below.
            QCOMPARE(window->closeButton()->accessibleName(), QStringLiteral("Close"));
        } else {
            delegate.toggleFullScreen(QGuiApplication::primaryScreen());
            menu = delegate.fullScreenWindow()->content().bottomBar()->viewMenu();
        }
        QAction* action = entryNamed(*menu, command);
        QVERIFY2(action, qPrintable(command));
        // A hidden action would still be found by its text, so finding it does not prove that the
        // user sees it.
        QVERIFY(action->isVisible());
        QCOMPARE(action->shortcut(), key);
    }

    // The bar's "Keep on Top" is checked while the camera on show has a window.
    void barFollowsTheWindows()
    {
        AppDelegate delegate(options());
        delegate.showPopover();
        BottomBar* bar = delegate.popup()->content().bottomBar();
        QVERIFY(!bar->keepOnTopAction()->isChecked());
        QSignalSpy picked(bar, &BottomBar::keepOnTopPicked);
        bar->keepOnTopAction()->trigger();
        // One trigger, one signal: the check mark that follows the window must not count as a
        // second pick.
        QCOMPARE(picked.size(), 1);
        QVERIFY(delegate.cameraWindows().window(cameras_[0].id));
        QVERIFY(bar->keepOnTopAction()->isChecked());
        QTRY_COMPARE(running(cameras_[0].id), 1);
        // Closed from outside the bar, so the mark has to follow the window itself and not the
        // clicks on the action.
        delegate.cameraWindows().close(cameras_[0].id);
        QVERIFY(!bar->keepOnTopAction()->isChecked());
    }
};

VARNO_TEST_MAIN(TestCameraWindow)
#include "test_camera_window.moc"
