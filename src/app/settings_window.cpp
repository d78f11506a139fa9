#include "app/settings_window.h"

#include "sources/preferences.h"

#include <QHideEvent>
#include <QLabel>
#include <QSettings>

SettingsWindow::SettingsWindow(std::shared_ptr<QSettings> settings, QWidget* parent)
    : ContentWindow(tr("Varno Settings"), Qt::Window, parent), settings_(std::move(settings))
{
    auto* placeholder = new QLabel(tr("The camera settings will appear here."));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setEnabled(false);
    setContent(placeholder);

    resize(defaultSize);
    const QByteArray saved = Preferences(settings_).settingsWindowGeometry();
    if (saved.isEmpty() || !restoreGeometry(saved))
        centreOnScreen();
}

SettingsWindow::~SettingsWindow()
{
    if (isVisible())
        saveGeometryNow();
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        saveGeometryNow();
    QWidget::hideEvent(event);
}

void SettingsWindow::saveGeometryNow()
{
    Preferences(settings_).setSettingsWindowGeometry(saveGeometry());
}
