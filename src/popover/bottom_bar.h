#pragma once

#include <QWidget>

#include <functional>

class Browser;
class CameraPicker;
class QMenu;
class PullDownButton;
class StatusDot;
class SymbolButton;
class Viewer;

// The strip under the cameras. Single mode: the camera's status dot and the camera picker;
// grid mode: the menu of grid cameras, "Cameras (N)". On the right: open in the browser (single
// mode, when the camera allows it), the mode switch and the settings button. Follows the viewer
// and its store by their signals. GUI thread only.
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

    // The spacing of the bar: between items, at the left and right ends, above and below.
    static constexpr int spacing = 8;
    static constexpr int marginX = 10;
    static constexpr int marginY = 7;

private:
    SymbolButton* makeButton();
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
};
