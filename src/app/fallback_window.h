#pragma once

#include "widgets/content_window.h"

class PopoverView;

// The cameras in an ordinary window titled "Varno", for desktops without a system tray. Closing
// it ends Varno, as there is no other way back to the cameras. GUI thread only.
class FallbackWindow : public ContentWindow
{
    Q_OBJECT

public:
    // Takes the content as a child and sizes itself to it.
    explicit FallbackWindow(PopoverView* content, QWidget* parent = nullptr);
    ~FallbackWindow() override;

    PopoverView& content() const { return *content_; }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PopoverView* content_;
};
