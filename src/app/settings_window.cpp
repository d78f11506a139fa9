#include "app/settings_window.h"

#include "sources/preferences.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(std::shared_ptr<QSettings> settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(std::move(settings))
{
    setWindowTitle(QStringLiteral("Varno Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* placeholder = new QLabel(QStringLiteral("The camera settings will appear here."));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setEnabled(false);
    setContent(placeholder);

    resize(defaultSize);
    const QByteArray saved = Preferences(settings_).settingsWindowGeometry();
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, defaultSize,
                                            screen->availableGeometry()));
    }
}

SettingsWindow::~SettingsWindow()
{
    if (isVisible())
        saveGeometryNow();
}

void SettingsWindow::setContent(QWidget* content)
{
    delete content_;
    content_ = content;
    layout()->addWidget(content_);
}

void SettingsWindow::present()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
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
