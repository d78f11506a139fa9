#pragma once

#include "base/delay.h"
#include "viewer/viewer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class AlertCenter;
class BottomBar;
class CameraWindows;
class FullScreenWindow;
class QScreen;
class Browser;
class DesktopNotifications;
class ConnectivityEvents;
class FallbackWindow;
class FrameStats;
class PopoverView;
class PopupWindow;
class QAction;
class SettingsView;
class SettingsWindow;
class SourceStore;
class TrayIcon;
class TrayMenu;

// Everything the user reaches from the tray: the icon and its menu, the popup with the cameras,
// the settings window, and the one viewer that streams exactly while the cameras are on screen.
// On a desktop without a system tray the cameras open in an ordinary window instead.
//
// GUI thread only. Made by main after the command line is read; lives until the program ends.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        SourceStore* store = nullptr;        // SourceStore::shared() when null
        std::shared_ptr<QSettings> settings; // the application's preferences when null
        Viewer::ControllerFactory makeController;
        std::function<bool()> trayAvailable; // asks the desktop when empty
        std::chrono::milliseconds trayWait{3000};
        std::chrono::milliseconds launchDelay{500};
        std::function<void()> quit; // QCoreApplication::quit when empty
        QString statsFile;          // where FrameStats writes; none when empty
        // When dropped streams should try again at once; the system's when null.
        std::shared_ptr<ConnectivityEvents> connectivity;
        // Where alerts go; the desktop's notification server when null.
        std::shared_ptr<DesktopNotifications> notifications;
        // The clock of the full-screen bar's hiding and of "Cycle"; real time when empty.
        DelayFactory viewDelays;
    };

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Puts the icon in the tray (or waits for a tray, then falls back to a window) and schedules
    // what the launch arguments "--open" and "--settings" ask for.
    void applicationDidFinishLaunching(const QStringList& arguments);
    // How long quitting waits for the keyring to take a token typed a moment before.
    static constexpr std::chrono::milliseconds keyringWaitAtQuit{2000};
    // How long quitting waits for cameras to end their event subscriptions.
    static constexpr std::chrono::milliseconds unsubscribeWaitAtQuit{1000};

    // Stops every stream and writes what typing in the settings left unwritten (waiting at most
    // keyringWaitAtQuit for the keyring); also runs when the application is about to quit.
    void applicationWillTerminate();
    // A later launch's arguments: "--open" and "--settings" act at once, in that order.
    void handleArguments(const QStringList& arguments);

    // A left click on the tray icon: closes the popup when it shows (unless it opened a moment
    // ago, by the first click of a double click), else opens it.
    void statusItemClicked();
    void showPopover();
    // A camera entry of the menu: shows that camera large. A null id does nothing.
    void pickSource(const QUuid& id);
    void showGrid();
    // An alert's camera: the popup opens on it, large and live, whatever showed before.
    void showCamera(const QUuid& id);
    // Whether the camera is on screen now: in the open popup, large or as a tile.
    bool showsCamera(const QUuid& id) const;
    void openSettings();
    void quit();
    // "Keep on Top": opens the camera's own window, or closes it when it is open.
    void toggleKeepOnTop(const QUuid& id);
    // "Full Screen": the cameras as the viewer shows them, on the whole of `screen` (the
    // pointer's when null); leaves full screen when it is on.
    void toggleFullScreen(QScreen* screen = nullptr);
    void leaveFullScreen();

    // Whether the cameras are on screen (the popup, or the window that stands in for it).
    bool isShown() const;

    Viewer& viewer() const { return *viewer_; }
    TrayMenu& menu() const { return *menu_; }
    PopupWindow* popup() const { return popup_.get(); }
    FallbackWindow* fallbackWindow() const { return fallback_.get(); }
    SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
    TrayIcon* trayIcon() const { return tray_.get(); }
    AlertCenter& alerts() const { return *alerts_; }
    CameraWindows& cameraWindows() const { return *cameraWindows_; }
    FullScreenWindow* fullScreenWindow() const { return fullScreen_.get(); }

private:
    void lookForTray();
    void putIconInTray();
    void openFallbackWindow();
    PopoverView* makeContent();
    void followBar(BottomBar& bar);
    double popoverWidth() const;
    void showLastAlert();

    Options options_;
    SourceStore& store_;
    std::shared_ptr<QSettings> settings_;
    // Declared before the windows, which use them while they close.
    std::unique_ptr<Viewer> viewer_;
    std::unique_ptr<Browser> browser_;
    std::unique_ptr<TrayMenu> menu_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<PopupWindow> popup_;
    std::unique_ptr<FallbackWindow> fallback_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    SettingsView* settingsView_ = nullptr; // the settings window's content, once made
    std::unique_ptr<CameraWindows> cameraWindows_;
    std::unique_ptr<FullScreenWindow> fullScreen_;
    std::unique_ptr<FrameStats> stats_;
    std::shared_ptr<DesktopNotifications> notifications_;
    std::unique_ptr<AlertCenter> alerts_;
    QAction* settingsShortcut_ = nullptr;
    QAction* quitShortcut_ = nullptr;
    QAction* keepOnTopShortcut_ = nullptr;
    QAction* fullScreenShortcut_ = nullptr;
    QTimer trayPoll_;
    QElapsedTimer trayWaitStart_;
};
