#include "app/app_delegate.h"

#include "alerts/alert_center.h"
#include "app/camera_window.h"
#include "app/camera_windows.h"
#include "app/command_line.h"
#include "app/fallback_window.h"
#include "app/frame_stats.h"
#include "app/full_screen_window.h"
#include "app/popup_window.h"
#include "app/settings_window.h"
#include "app/streams_follow_window.h"
#include "app/tray_icon.h"
#include "app/tray_menu.h"
#include "browser/browser.h"
#include "platform/connectivity_events.h"
#include "platform/desktop_notifications.h"
#include "popover/bottom_bar.h"
#include "popover/full_screen_view.h"
#include "popover/popover_view.h"
#include "settings/settings_view.h"
#include "sources/source_store.h"
#include "stream/stream_controller.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QString openArgument = QStringLiteral("--open");
const QString settingsArgument = QStringLiteral("--settings");
constexpr std::chrono::milliseconds trayPollInterval{250};

} // namespace

AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      store_(options_.store ? *options_.store : SourceStore::shared()),
      settings_(options_.settings ? options_.settings : std::make_shared<QSettings>())
{
    Q_INIT_RESOURCE(resources);
    viewer_ = std::make_unique<Viewer>(store_, settings_, options_.makeController);
    browser_ = std::make_unique<Browser>(nullptr, Browser::Opener(), [] { QApplication::beep(); });
    menu_ = std::make_unique<TrayMenu>(*viewer_);
    connect(menu_.get(), &TrayMenu::sourcePicked, this, &AppDelegate::pickSource);
    connect(menu_.get(), &TrayMenu::gridPicked, this, &AppDelegate::showGrid);
    connect(menu_.get(), &TrayMenu::settingsPicked, this, &AppDelegate::openSettings);
    connect(menu_.get(), &TrayMenu::quitPicked, this, &AppDelegate::quit);
    connect(menu_.get(), &TrayMenu::keepOnTopPicked, this, &AppDelegate::toggleKeepOnTop);
    connect(menu_.get(), &TrayMenu::fullScreenPicked, this, [this] { toggleFullScreen(); });
    cameraWindows_ = std::make_unique<CameraWindows>(*viewer_, settings_);
    connect(cameraWindows_.get(), &CameraWindows::showInPopupRequested, this,
            &AppDelegate::pickSource);
    connect(cameraWindows_.get(), &CameraWindows::fullScreenRequested, this,
            [this](const QUuid& id) {
                const CameraWindow* window = cameraWindows_->window(id);
                QScreen* screen = window ? window->screen() : nullptr;
                viewer_->focus(id);
                if (!fullScreen_)
                    toggleFullScreen(screen);
            });

    // The menu's shortcuts work in every window of ours, as they would from a menu bar.
    settingsShortcut_ = new QAction(this);
    settingsShortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settingsShortcut_, &QAction::triggered, this, &AppDelegate::openSettings);
    quitShortcut_ = new QAction(this);
    quitShortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitShortcut_, &QAction::triggered, this, &AppDelegate::quit);
    keepOnTopShortcut_ = new QAction(this);
    keepOnTopShortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(keepOnTopShortcut_, &QAction::triggered, this, [this] {
        const std::optional<CameraSource> selected = store_.selected();
        if (viewer_->mode() == Viewer::Mode::single && selected)
            toggleKeepOnTop(selected->id);
    });
    fullScreenShortcut_ = new QAction(this);
    fullScreenShortcut_->setShortcut(QKeySequence(Qt::Key_F11));
    connect(fullScreenShortcut_, &QAction::triggered, this, [this] {
        const QWidget* shown = fallback_ ? static_cast<QWidget*>(fallback_.get()) : popup_.get();
        toggleFullScreen(shown && shown->isVisible() ? shown->screen() : nullptr);
    });

    popup_ = std::make_unique<PopupWindow>(makeContent());
    popup_->addActions({settingsShortcut_, quitShortcut_, keepOnTopShortcut_, fullScreenShortcut_});
    new StreamsFollowWindow(*viewer_, *popup_);

    if (!options_.connectivity)
        options_.connectivity = makeConnectivityEvents();
    connect(options_.connectivity.get(), &ConnectivityEvents::cameBack, viewer_.get(),
            &Viewer::retryNow);

    notifications_ = options_.notifications
                         ? options_.notifications
                         : std::shared_ptr<DesktopNotifications>(makeDesktopNotifications());
    AlertCenter::Options alertOptions;
    alertOptions.notifications = notifications_.get();
    alertOptions.onScreen = [this](const QUuid& id) { return showsCamera(id); };
    alertOptions.showCamera = [this](const QUuid& id) { showCamera(id); };
    alertOptions.makeController = options_.makeController;
    if (!alertOptions.makeController) {
        alertOptions.makeController = [settings = settings_](QObject* parent) {
            return new StreamController(parent, settings);
        };
    }
    alertOptions.connectivity = options_.connectivity;
    alerts_ = std::make_unique<AlertCenter>(store_, std::move(alertOptions));
    connect(alerts_.get(), &AlertCenter::lastAlertChanged, this, &AppDelegate::showLastAlert);

    if (!options_.statsFile.isEmpty()) {
        stats_ = std::make_unique<FrameStats>(*viewer_, options_.statsFile);
        stats_->timeFrom(*popup_);
    }

    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &AppDelegate::applicationWillTerminate);

    trayPoll_.setInterval(std::min(trayPollInterval, options_.trayWait));
    connect(&trayPoll_, &QTimer::timeout, this, &AppDelegate::lookForTray);
}

AppDelegate::~AppDelegate()
{
    applicationWillTerminate();
}

PopoverView* AppDelegate::makeContent()
{
    // The view may outlive a call of ours in its queue; it reaches us only while we exist.
    auto* view = new PopoverView(*viewer_, *browser_, [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->openSettings();
    });
    view->setPopoverWidth(popoverWidth());
    followBar(*view->bottomBar());
    return view;
}

void AppDelegate::followBar(BottomBar& bar)
{
    connect(&bar, &BottomBar::keepOnTopPicked, this, &AppDelegate::toggleKeepOnTop);
    connect(&bar, &BottomBar::fullScreenPicked, this, [this, bar = &bar] {
        // From the full-screen window's own bar, the window itself leaves.
        if (!fullScreen_)
            toggleFullScreen(bar->window()->isVisible() ? bar->window()->screen() : nullptr);
    });
}

void AppDelegate::toggleKeepOnTop(const QUuid& id)
{
    if (!id.isNull())
        cameraWindows_->toggle(id);
}

void AppDelegate::toggleFullScreen(QScreen* screen)
{
    if (fullScreen_) {
        fullScreen_->close();
        return;
    }
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Pictures are decoded for the whole screen, so they are sharp on it.
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    viewer_->setFullScreenPixelSize(std::max(pixels.width(), pixels.height()));

    auto* view = new FullScreenView(*viewer_, *browser_, [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->openSettings();
    }, options_.viewDelays ? options_.viewDelays : realDelays());
    followBar(*view->bottomBar());
    fullScreen_ = std::make_unique<FullScreenWindow>(view, screen);
    fullScreen_->addActions({settingsShortcut_, quitShortcut_, keepOnTopShortcut_});
    new StreamsFollowWindow(*viewer_, *fullScreen_);
    connect(fullScreen_.get(), &FullScreenWindow::closed, this, &AppDelegate::leaveFullScreen,
            Qt::QueuedConnection);
    if (stats_)
        stats_->timeFrom(*fullScreen_);
    fullScreen_->presentFullScreen();
    // Shown first, so the streams run on; the popup would close on the focus loss anyway.
    popup_->close();
}

void AppDelegate::leaveFullScreen()
{
    if (!fullScreen_)
        return;
    viewer_->setFullScreenPixelSize(std::nullopt);
    std::unique_ptr<FullScreenWindow> window = std::move(fullScreen_);
    window->hide();
    viewer_->sync();
    window.release()->deleteLater();
}

double AppDelegate::popoverWidth() const
{
    return Preferences(settings_).popoverWidth();
}

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    trayWaitStart_.start();
    lookForTray();
    if (!tray_ && !fallback_)
        trayPoll_.start();
    cameraWindows_->restore();

    const bool open = arguments.contains(openArgument);
    const bool settings = arguments.contains(settingsArgument);
    const std::optional<QUuid> camera = CommandLine::cameraToShow(arguments);
    if (open || settings || camera) {
        QTimer::singleShot(options_.launchDelay, this, [this, open, settings, camera] {
            if (camera)
                showCamera(*camera);
            else if (open)
                showPopover();
            if (settings)
                openSettings();
        });
    }
}

void AppDelegate::lookForTray()
{
    const bool available =
        options_.trayAvailable ? options_.trayAvailable() : TrayIcon::isAvailable();
    if (available) {
        trayPoll_.stop();
        putIconInTray();
    } else if (trayWaitStart_.elapsed() >= options_.trayWait.count()) {
        trayPoll_.stop();
        openFallbackWindow();
    }
}

void AppDelegate::putIconInTray()
{
    tray_ = std::make_unique<TrayIcon>(menu_->menu());
    connect(tray_.get(), &TrayIcon::clicked, this, &AppDelegate::statusItemClicked);
    tray_->show();
    showLastAlert();
}

void AppDelegate::openFallbackWindow()
{
    popup_->close();
    fallback_ = std::make_unique<FallbackWindow>(makeContent());
    fallback_->addActions({settingsShortcut_, quitShortcut_, keepOnTopShortcut_,
                           fullScreenShortcut_});
    new StreamsFollowWindow(*viewer_, *fallback_);
    connect(fallback_.get(), &FallbackWindow::closed, this, &AppDelegate::quit);
    if (stats_)
        stats_->timeFrom(*fallback_);
    fallback_->present();
}

void AppDelegate::applicationWillTerminate()
{
    cameraWindows_->shutDown();
    if (fullScreen_) {
        fullScreen_->hide();
        viewer_->setFullScreenPixelSize(std::nullopt);
    }
    viewer_->setVisible(false);
    viewer_->sync();
    alerts_->shutDown(unsubscribeWaitAtQuit);
    if (settingsView_)
        settingsView_->writeTypedChanges(keyringWaitAtQuit);
    store_.writeTypedChanges();
}

void AppDelegate::handleArguments(const QStringList& arguments)
{
    if (const std::optional<QUuid> camera = CommandLine::cameraToShow(arguments))
        showCamera(*camera);
    else if (arguments.contains(openArgument))
        showPopover();
    if (arguments.contains(settingsArgument))
        openSettings();
}

bool AppDelegate::isShown() const
{
    return fallback_ ? fallback_->isVisible() : popup_->isVisible();
}

void AppDelegate::statusItemClicked()
{
    if (popup_->isVisible()) {
        // The second click of the double click that opened it leaves it open.
        if (!popup_->justOpened())
            popup_->close();
    } else if (!popup_->justClosedFromOutside())
        showPopover();
}

void AppDelegate::showPopover()
{
    if (fallback_) {
        fallback_->content().setPopoverWidth(popoverWidth());
        fallback_->present();
        return;
    }
    popup_->content().setPopoverWidth(popoverWidth());
    popup_->popup(tray_ ? tray_->geometry() : std::nullopt);
}

void AppDelegate::pickSource(const QUuid& id)
{
    if (id.isNull())
        return;
    store_.setSelectedID(id);
    viewer_->setMode(Viewer::Mode::single);
    if (!isShown())
        showPopover();
}

void AppDelegate::showCamera(const QUuid& id)
{
    // Only a camera of the list: an id from outside (the command line) may name none.
    const QList<CameraSource>& cameras = store_.sources();
    if (std::any_of(cameras.cbegin(), cameras.cend(),
                    [&](const CameraSource& camera) { return camera.id == id; }))
        pickSource(id);
}

bool AppDelegate::showsCamera(const QUuid& id) const
{
    if (!isShown())
        return false;
    if (viewer_->mode() == Viewer::Mode::single) {
        const std::optional<CameraSource> selected = store_.selected();
        return selected && selected->id == id;
    }
    const QList<Viewer::Tile>& tiles = viewer_->tiles();
    return std::any_of(tiles.cbegin(), tiles.cend(),
                       [&](const Viewer::Tile& tile) { return tile.source.id == id; });
}

void AppDelegate::showLastAlert()
{
    // Where a notification cannot bring the camera up, the tray names the last alert instead.
    std::optional<AlertCenter::Alert> last = alerts_->lastAlert();
    if (last && alerts_->notificationsAct())
        last.reset();
    menu_->setLastAlert(last ? std::optional(TrayMenu::LastAlert{last->camera, last->text})
                             : std::nullopt);
    if (!tray_)
        return;
    if (last)
        //: Tool tip of the tray icon where notifications cannot show the camera. %1: the alert,
        //: e.g. "Front door: Motion".
        tray_->setToolTip(tr("Varno — last alert: %1").arg(last->text));
    else
        //: Tool tip of the tray icon: the program's name.
        tray_->setToolTip(tr("Varno"));
}

void AppDelegate::showGrid()
{
    viewer_->setMode(Viewer::Mode::grid);
    if (!isShown())
        showPopover();
}

void AppDelegate::openSettings()
{
    popup_->close();
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<SettingsWindow>(settings_);
        settingsWindow_->addAction(quitShortcut_);
        SettingsEnvironment environment;
        environment.store = &store_;
        environment.preferences = settings_;
        environment.makeController = options_.makeController;
        if (!environment.makeController) {
            environment.makeController = [settings = settings_](QObject* parent) {
                return new StreamController(parent, settings);
            };
        }
        settingsView_ = new SettingsView(std::move(environment));
        settingsWindow_->showPageTitle(settingsView_->columnTitle());
        connect(settingsView_, &SettingsView::columnTitleChanged, settingsWindow_.get(),
                &SettingsWindow::showPageTitle);
        settingsWindow_->setContent(settingsView_);
    }
    settingsWindow_->present();
}

void AppDelegate::quit()
{
    applicationWillTerminate();
    if (options_.quit)
        options_.quit();
    else
        QCoreApplication::quit();
}
