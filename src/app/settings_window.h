#pragma once

#include <QWidget>

#include <memory>

class QSettings;

// The settings window's frame: title, size, and a place on screen that lasts across runs (saved
// under "VarnoSettings"). Made once and kept: closing it only hides it. The camera settings go in
// as its content. GUI thread only.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{820, 580};

    // `settings` keeps the window's geometry.
    explicit SettingsWindow(std::shared_ptr<QSettings> settings, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Replaces the content (the window takes it as a child).
    void setContent(QWidget* content);

    // Shows the window and brings it to the front with the keyboard focus.
    void present();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void saveGeometryNow();

    std::shared_ptr<QSettings> settings_;
    QWidget* content_ = nullptr;
};
