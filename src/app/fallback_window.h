#pragma once

#include <QWidget>

class PopoverView;

// The cameras in an ordinary window titled "Varno", for desktops without a system tray. Closing
// it ends Varno, as there is no other way back to the cameras. GUI thread only.
class FallbackWindow : public QWidget
{
    Q_OBJECT

public:
    // Takes the content as a child and sizes itself to it.
    explicit FallbackWindow(PopoverView* content, QWidget* parent = nullptr);
    ~FallbackWindow() override;

    PopoverView& content() const { return *content_; }

    // Shows the window and brings it to the front.
    void present();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PopoverView* content_;
};
