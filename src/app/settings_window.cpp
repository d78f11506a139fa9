#include "app/settings_window.h"

#include "sources/preferences.h"

#include <QAction>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QSettings>

SettingsWindow::SettingsWindow(std::shared_ptr<QSettings> settings, QWidget* parent)
    //: Title of the settings window.
    : ContentWindow(tr("Varno Settings"), Qt::Window, parent), settings_(std::move(settings))
{
    // Ctrl+W, as other windows of the desktop close.
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);

    resize(defaultSize);
    const QByteArray saved = Preferences(settings_).settingsWindowGeometry();
    if (saved.isEmpty() || !restoreGeometry(saved))
        centreOnScreen();
}

SettingsWindow::~SettingsWindow()
{
    // A window still visible must save here: once this destructor has ended, a hide event no
    // longer reaches the override below.
    if (isVisible())
        saveGeometryNow();
}

void SettingsWindow::showPageTitle(const QString& columnTitle)
{
    //: Title of the settings window. %1: the page shown, e.g. a camera's name or "General".
    setWindowTitle(tr("%1 — Varno Settings").arg(columnTitle));
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    // Spontaneous hides come from the window system, as on minimising; only a hide or close from
    // within the program saves.
    if (!event->spontaneous())
        saveGeometryNow();
    QWidget::hideEvent(event);
}

void SettingsWindow::saveGeometryNow()
{
    Preferences(settings_).setSettingsWindowGeometry(saveGeometry());
}
