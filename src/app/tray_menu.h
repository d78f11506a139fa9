#pragma once

#include "sources/source_kind.h"

#include <QObject>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class CheckColumnStyle;
class Viewer;

// The tray icon's context menu, built anew each time it is about to show: one entry per camera
// (checked for the camera of the single view), then "Keep on Top", a submenu with the same
// cameras (checked while one has a window of its own; picking one opens or closes its window),
// so that a camera's own entry still shows it large at a click; "Multi-camera view" (checked in
// grid mode), "Full Screen" (F11), "Settings…" and "Quit Varno". The checkmark has a column of its own before the symbols
// (CheckColumnStyle), after the last alert when there is one to name. Choices are reported as
// signals. GUI thread only.
class TrayMenu : public QObject
{
    Q_OBJECT

public:
    explicit TrayMenu(Viewer& viewer, QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu& menu() const { return *menu_; }
    // The "Keep on Top" submenu of the last rebuild; null when there are no cameras.
    QMenu* keepOnTopMenu() const { return keepOnTopMenu_; }

    // Fills the menu from the store and the viewer as they are now.
    void rebuild();

    // The last alert, named first in the menu where notifications cannot bring its camera up
    // (the desktop has no notification server, or its server draws no actions); none: no entry.
    struct LastAlert
    {
        QUuid camera;
        QString text;
    };
    void setLastAlert(std::optional<LastAlert> alert) { lastAlert_ = std::move(alert); }

    // The symbol naming a kind of camera in the menu.
    static QString symbolName(SourceKind kind);

Q_SIGNALS:
    // A camera's entry, by the camera's id.
    void sourcePicked(const QUuid& id);
    void gridPicked();
    // An entry of "Keep on Top", by the camera's id.
    void keepOnTopPicked(const QUuid& id);
    void fullScreenPicked();
    void settingsPicked();
    void quitPicked();

private:
    Viewer& viewer_;
    std::unique_ptr<CheckColumnStyle> style_; // outlives the menu that draws with it
    std::unique_ptr<QMenu> menu_;
    std::optional<LastAlert> lastAlert_;
    QPointer<QMenu> keepOnTopMenu_;
};
