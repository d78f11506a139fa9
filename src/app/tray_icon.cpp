#include "app/tray_icon.h"

#include "app/popup_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// How soon after an activation a menu request counts as part of the same click.
constexpr qint64 menuAfterActivationMs = 300;

} // namespace

TrayIcon::TrayIcon(QMenu& menu, QObject* parent)
    : QObject(parent), menu_(menu),
      icon_(std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/icons/varno-tray.svg"))))
{
    //: Tool tip of the tray icon: the program's name.
    icon_->setToolTip(tr("Varno"));
    icon_->setContextMenu(&menu);
    // Qt 6 reports the second press of what it takes for a double click only as DoubleClick. That
    // may be a click of its own (after a popup's grab, Qt can pair presses far apart), so it
    // counts as a click; the popup tells a double click's second half apart itself.
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    activated_.start();
                    Q_EMIT clicked();
                } else if (reason == QSystemTrayIcon::Context) {
                    showMenu();
                }
            });
    // Without a parent window the menu is an ordinary window to the compositor, which would give it
    // a title bar and a tile: it asks for none, and a fixed size (set after the owner has filled
    // it) makes a tiling compositor float it.
    if (compositorPlacesWindows()) {
        menu.setWindowFlag(Qt::FramelessWindowHint);
        connect(&menu, &QMenu::aboutToShow, this, [this] { menu_.setFixedSize(menu_.sizeHint()); });
    }
}

void TrayIcon::showMenu()
{
    if (menu_.isVisible()) {
        placeMenu(); // Qt's XEmbed tray opens it itself, at the pointer
        return;
    }
    // Some StatusNotifierItem hosts follow the "activate" of one left click with a menu request;
    // the click has opened or closed the popup already, and a menu now would take it away again.
    if (activated_.isValid() && activated_.elapsed() < menuAfterActivationMs)
        return;
    // A StatusNotifierItem host that does not show the exported menu itself asks for it over
    // D-Bus (swaybar does): it opens at the pointer, or where the compositor puts it.
    menu_.popup(QCursor::pos());
}

void TrayIcon::placeMenu()
{
    // Qt's own tray opens the menu at the pointer, over the icon, and reports the right click
    // only afterwards; a tray that tells the icon's place gets the menu moved beside the icon.
    const std::optional<QRect> icon = geometry();
    if (!icon || !menu_.isVisible())
        return;
    const QScreen* screen = QGuiApplication::screenAt(icon->center());
    if (!screen)
        return;
    menu_.move(menuPosition(menu_.size(), *icon, screen->availableGeometry()));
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

void TrayIcon::setToolTip(const QString& text)
{
    icon_->setToolTip(text);
}
