#pragma once

#include <QWidget>

#include <functional>

class Browser;
class CameraPicker;
class QMenu;
class QToolButton;
class StatusDot;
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
    QToolButton* gridMenuButton() const { return gridButton_; }
    QToolButton* browserButton() const { return browserButton_; }
    QToolButton* modeButton() const { return modeButton_; }
    QToolButton* settingsButton() const { return settingsButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QToolButton* makeButton();
    void refresh();
    void refreshPicker();
    void refreshGridMenu();
    void refreshButtons();

    Viewer& viewer_;
    Browser& browser_;
    std::function<void()> openSettings_;
    StatusDot* dot_;
    CameraPicker* picker_;
    QToolButton* gridButton_;
    QMenu* gridMenu_;
    QToolButton* browserButton_;
    QToolButton* modeButton_;
    QToolButton* settingsButton_;
};
