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
    // Places the window, at its current size, in the middle of the primary screen's free area.
    void centreOnScreen();

    // Takes `content` as a child in place of the content before, which is deleted.
    void setContent(QWidget* content);

private:
    QWidget* content_ = nullptr;
};
