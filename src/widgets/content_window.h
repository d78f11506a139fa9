#pragma once

#include <QWidget>

// A top-level window filled edge to edge by one content widget: the popup, the window that stands
// in for it without a tray, and the settings window. GUI thread only.
class ContentWindow : public QWidget
{
    Q_OBJECT

public:
    ContentWindow(const QString& title, Qt::WindowFlags flags, QWidget* parent = nullptr);
    ~ContentWindow() override;

    // Shows the window (restored when minimised) and brings it to the front with the keyboard
    // focus.
    void present();

protected:
    // Return and Enter press the focused button or open the focused menu, as Space does: Qt's
    // buttons take Enter only in dialogs, and the popup must work from the keyboard alone.
    void keyPressEvent(QKeyEvent* event) override;

    // Places the window, at its current size, in the middle of the primary screen's free area.
    void centreOnScreen();

    // Takes `content` as a child in place of the content before, which is deleted.
    void setContent(QWidget* content);

private:
    QWidget* content_ = nullptr;
};
