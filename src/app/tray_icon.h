#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

// Varno's icon in the desktop's system tray (XEmbed, or StatusNotifierItem over D-Bus where the
// desktop runs a StatusNotifierWatcher), with its context menu. A left click (or a double click)
// is reported as clicked(); a right click opens the menu, which the owner fills whenever it is
// about to show, beside the icon when the tray tells where that is. A menu request within 300 ms
// of a left click belongs to that click and is dropped. GUI thread only.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // `menu` stays the owner's; it must outlive the icon.
    explicit TrayIcon(QMenu& menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a system tray right now.
    static bool isAvailable();

    void show();
    // "Varno" unless told otherwise.
    void setToolTip(const QString& text);

    // The icon's place on screen; none when the tray does not tell it.
    std::optional<QRect> geometry() const;

Q_SIGNALS:
    void clicked();

private:
    void showMenu();
    void placeMenu();

    QMenu& menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QElapsedTimer activated_;
};
