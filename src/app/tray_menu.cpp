#include "app/tray_menu.h"

#include "app/check_column_style.h"
#include "settings/kind_presentation.h"
#include "sources/source_store.h"
#include "viewer/viewer.h"
#include "widgets/menu_text.h"
#include "widgets/symbols.h"

#include <QMenu>

TrayMenu::TrayMenu(Viewer& viewer, QObject* parent)
    : QObject(parent), viewer_(viewer), style_(std::make_unique<CheckColumnStyle>()),
      menu_(std::make_unique<QMenu>())
{
    menu_->setStyle(style_.get());
    // Connected before anyone can reach menu(), so it runs ahead of slots connected later:
    // TrayIcon's sizeHint() then measures the filled menu.
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayMenu::rebuild);
}

TrayMenu::~TrayMenu() = default;

QString TrayMenu::symbolName(SourceKind kind)
{
    return KindPresentation::symbol(kind);
}

void TrayMenu::rebuild()
{
    QMenu& menu = *menu_;
    menu.clear();
    // clear() leaves a submenu of its own in place.
    delete keepOnTopMenu_;
    const QColor text = menu.palette().color(QPalette::Text);
    const SourceStore& store = viewer_.store();
    const bool single = viewer_.mode() == Viewer::Mode::single;
    const std::optional<CameraSource> selected = store.selected();

    if (lastAlert_) {
        QAction* alert =
            //: First entry of the tray icon's menu where notifications cannot show the camera;
            //: picking it shows the camera. %1: the alert, e.g. "Front door: Motion".
            menu.addAction(literalMenuText(tr("Last alert: %1").arg(lastAlert_->text)));
        connect(alert, &QAction::triggered, this,
                [this, id = lastAlert_->camera] { Q_EMIT sourcePicked(id); });
        menu.addSeparator();
    }

    for (const CameraSource& source : store.sources()) {
        QAction* entry = menu.addAction(Symbols::icon(symbolName(source.kind), text),
                                        literalMenuText(source.name));
        entry->setCheckable(true);
        entry->setChecked(single && selected && selected->id == source.id);
        connect(entry, &QAction::triggered, this,
                [this, id = source.id] { Q_EMIT sourcePicked(id); });
    }
    if (!store.sources().isEmpty()) {
        //: Submenu of the tray icon's menu: the cameras again; picking one opens it in a window of
        //: its own that stays above other windows.
        QMenu* onTop = menu.addMenu(tr("Keep on Top"));
        keepOnTopMenu_ = onTop;
        onTop->setStyle(style_.get());
        for (const CameraSource& source : store.sources()) {
            QAction* entry = onTop->addAction(Symbols::icon(symbolName(source.kind), text),
                                              literalMenuText(source.name));
            entry->setCheckable(true);
            entry->setChecked(viewer_.windowStream(source.id) != nullptr);
            connect(entry, &QAction::triggered, this,
                    [this, id = source.id] { Q_EMIT keepOnTopPicked(id); });
        }
        menu.addSeparator();
    }

    QAction* grid = menu.addAction(Symbols::icon(QStringLiteral("square.grid.2x2"), text),
                                   //: Entry of the tray icon's menu: shows all cameras of the grid
                                   //: at once in the popup.
                                   tr("Multi-camera view"));
    grid->setCheckable(true);
    grid->setChecked(!single);
    connect(grid, &QAction::triggered, this, &TrayMenu::gridPicked);
    //: Entry of the tray icon's menu: shows the cameras on the whole screen.
    QAction* fullScreen = menu.addAction(tr("Full Screen"));
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(fullScreen, &QAction::triggered, this, &TrayMenu::fullScreenPicked);

    menu.addSeparator();
    //: Entry of the tray icon's menu: opens the settings window.
    QAction* settings = menu.addAction(tr("Settings\u2026"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &TrayMenu::settingsPicked);

    menu.addSeparator();
    //: Last entry of the tray icon's menu: ends the program.
    QAction* quit = menu.addAction(tr("Quit Varno"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &TrayMenu::quitPicked);
}
