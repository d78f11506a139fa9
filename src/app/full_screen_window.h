#pragma once

#include "widgets/content_window.h"

class FullScreenView;
class QScreen;

// The cameras on the whole of one screen: an ordinary top-level window (a Qt popup would close
// as soon as it lost the focus) put in full-screen state on `screen`. Escape or F11 leaves it,
// C cycles the grid cameras, and any move of the pointer shows the bottom bar for a while.
// GUI thread only.
class FullScreenWindow : public ContentWindow
{
    Q_OBJECT

public:
    // Takes the content as a child.
    FullScreenWindow(FullScreenView* content, QScreen* screen, QWidget* parent = nullptr);
    ~FullScreenWindow() override;

    FullScreenView& content() const { return *content_; }
    // Shows the window full screen on its screen, with the keyboard focus.
    void presentFullScreen();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    FullScreenView* content_;
    QScreen* screen_;
};
