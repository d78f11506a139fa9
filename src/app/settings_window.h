#pragma once

#include "widgets/content_window.h"

#include <memory>

class QSettings;

// The settings window's frame: title, size, and a place on screen that lasts across runs (saved
// under "VarnoSettings"). Made once and kept: closing it only hides it. The camera settings go in
// as its content. GUI thread only.
class SettingsWindow : public ContentWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{820, 580};

    // `settings` keeps the window's geometry.
    explicit SettingsWindow(std::shared_ptr<QSettings> settings, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Replaces the content (the window takes it as a child).
    using ContentWindow::setContent;

    // The title names the page first and the window after it ("Front Door — Varno Settings"), so
    // taskbars still say what the window is.
    void showPageTitle(const QString& columnTitle);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void saveGeometryNow();

    std::shared_ptr<QSettings> settings_;
};
