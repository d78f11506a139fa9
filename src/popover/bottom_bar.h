#pragma once

#include <QWidget>

#include <functional>

class Browser;
class CameraPicker;
class QAction;
class QMenu;
class QUuid;
class PullDownButton;
class StatusDot;
class SymbolButton;
class Viewer;

// The strip under the cameras. Single mode: the camera's status dot and the camera picker;
// grid mode: the menu of grid cameras, "Cameras (N)". Then the "View" menu: "Keep on Top"
// (single mode, checked while the camera has a window of its own), "Full Screen" (checked in
// full screen) and, in full-screen grid, "Cycle"; the menu shows their keys (Ctrl+T, F11, C),
// which the windows themselves handle. On the right: open in the browser (single mode, when the
// camera allows it), the mode switch and the settings button. Follows the viewer and its store by
// their signals. GUI thread only.
class BottomBar : public QWidget
{
    Q_OBJECT

public:
    // `viewer` and `browser` must outlive the bar.
    BottomBar(Viewer& viewer, Browser& browser, std::function<void()> openSettings,
              QWidget* parent = nullptr);
    ~BottomBar() override;

    StatusDot* statusDot() const { return dot_; }
    CameraPicker* picker() const { return picker_; }
    PullDownButton* gridMenuButton() const { return gridButton_; }
    SymbolButton* browserButton() const { return browserButton_; }
    SymbolButton* modeButton() const { return modeButton_; }
    SymbolButton* settingsButton() const { return settingsButton_; }
    PullDownButton* viewMenuButton() const { return viewButton_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QAction* keepOnTopAction() const { return keepOnTop_; }
    QAction* fullScreenAction() const { return fullScreen_; }
    QAction* cycleAction() const { return cycle_; }

    // In the full-screen window: "Full Screen" is checked and "Cycle" offered in grid mode.
    void setFullScreen(bool fullScreen);
    void setCycling(bool cycling);

    // The spacing of the bar: between items, at the left and right ends, above and below.
    static constexpr int spacing = 8;
    static constexpr int marginX = 10;
    static constexpr int marginY = 7;

Q_SIGNALS:
    // "Keep on Top" for the camera on show.
    void keepOnTopPicked(const QUuid& id);
    void fullScreenPicked();
    void cyclePicked();

private:
    SymbolButton* makeButton();
    void refreshViewMenu();
    void followSingle();
    void refresh();
    void refreshPicker();
    void refreshGridMenu();
    void refreshButtons();

    Viewer& viewer_;
    Browser& browser_;
    std::function<void()> openSettings_;
    StatusDot* dot_;
    CameraPicker* picker_;
    PullDownButton* gridButton_;
    QMenu* gridMenu_;
    SymbolButton* browserButton_;
    SymbolButton* modeButton_;
    SymbolButton* settingsButton_;
    PullDownButton* viewButton_;
    QMenu* viewMenu_;
    QAction* keepOnTop_;
    QAction* fullScreen_;
    QAction* cycle_;
    bool inFullScreen_ = false;
};
