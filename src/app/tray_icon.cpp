#include "app/tray_icon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QMenu& menu, QObject* parent)
    : QObject(parent),
      icon_(std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/icons/varno-tray.svg"))))
{
    icon_->setToolTip(tr("Varno"));
    icon_->setContextMenu(&menu);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    Q_EMIT clicked();
            });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::show()
{
    icon_->show();
}

std::optional<QRect> TrayIcon::geometry() const
{
    const QRect rect = icon_->geometry();
    if (!rect.isValid() || rect.isEmpty())
        return std::nullopt;
    return rect;
}
