#include "settings/sidebar.h"

#include "settings/kind_presentation.h"
#include "settings/sidebar_model.h"
#include "settings/sidebar_row_delegate.h"
#include "sources/source_store.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* barButton(const QString& symbol, const QString& name, const QString& tip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFixedSize(24, 20);
    button->setIconSize(QSize(14, 14));
    button->setIcon(Symbols::icon(symbol, button->palette().color(QPalette::ButtonText)));
    button->setToolTip(tip);
    button->setAccessibleName(name);
    return button;
}

} // namespace

Sidebar::Sidebar(SourceStore& store, VideoInputLister videoInputs, QWidget* parent)
    : QWidget(parent), store_(store), model_(new SidebarModel(store, std::move(videoInputs), this)),
      list_(new QListView), newerVersionNote_(new QLabel),
      //: Tool tip and screen reader's name of the + button under the settings' list of cameras;
      //: it opens the menu of camera types.
      add_(barButton(QStringLiteral("plus"), tr("Add a camera"), tr("Add a camera"))),
      //: Tool tip and screen reader's name of the − button under the settings' list of cameras.
      delete_(barButton(QStringLiteral("minus"), tr("Delete the selected camera"),
                        tr("Delete the selected camera")))
{
    list_->setModel(model_);
    list_->setItemDelegate(new SidebarRowDelegate(list_));
    //: What a screen reader calls the list on the left of the settings window.
    list_->setAccessibleName(tr("Cameras"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDropIndicatorShown(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setUniformItemSizes(false);
    list_->installEventFilter(this);
    // The list of a sidebar sits on the window's colour, not on the white of a text view.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);

    auto* menu = new QMenu(add_);
    for (const SourceKind kind : allSourceKinds) {
        QAction* item =
            menu->addAction(QIcon(KindPresentation::badge(kind, 16, devicePixelRatioF())),
                            KindPresentation::title(kind));
        connect(item, &QAction::triggered, this, [this, kind] { Q_EMIT addRequested(kind); });
    }
    menu->addSeparator();
    //: Last entry of the settings' + menu, under the camera types: opens the window that searches
    //: the local network for cameras.
    connect(menu->addAction(tr("Find Cameras on This Network…")), &QAction::triggered, this,
            &Sidebar::findCamerasRequested);
    add_->setMenu(menu);
    add_->setPopupMode(QToolButton::InstantPopup);
    // The menu opens from the button itself; Qt's arrow would widen the 24-point frame.
    add_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));

    newerVersionNote_->setWordWrap(true);
    newerVersionNote_->setFont(scaledFont(TextStyle::caption, font()));
    newerVersionNote_->setForegroundRole(QPalette::PlaceholderText);
    newerVersionNote_->setContentsMargins(10, 6, 10, 0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 8, 10, 8);
    bar->setSpacing(0);
    bar->addWidget(add_);
    bar->addWidget(delete_);
    bar->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    layout->addWidget(newerVersionNote_);
    layout->addLayout(bar);

    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Sidebar::selectionChanged);
    connect(model_, &QAbstractItemModel::modelReset, this, &Sidebar::refreshDeleteButton);
    connect(delete_, &QToolButton::clicked, this, &Sidebar::deleteSelected);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        const std::optional<SettingsPage> page = model_->pageAt(index.row());
        if (!index.isValid() || !page || !page->isCamera())
            return;
        const std::unique_ptr<QMenu> menu = contextMenu(page->camera);
        menu->exec(list_->viewport()->mapToGlobal(at));
    });
    connect(&store_, &SourceStore::sourcesChanged, this, &Sidebar::refreshNewerVersionNote);
    refreshDeleteButton();
    refreshNewerVersionNote();
}

Sidebar::~Sidebar() = default;

void Sidebar::refreshNewerVersionNote()
{
    const qsizetype count = store_.unreadableCount();
    // One camera has a sentence of its own, so that English needs no catalogue for its plural.
    if (count == 1)
        //: Note under the settings' list of cameras: a camera saved by a newer Varno that this
        //: one cannot read.
        newerVersionNote_->setText(tr("1 camera in the list needs a newer version of Varno."));
    else
        //: Note under the settings' list of cameras: cameras saved by a newer Varno that this
        //: one cannot read. %n: how many, never 1 (that has its own sentence).
        newerVersionNote_->setText(
            tr("%n cameras in the list need a newer version of Varno.", nullptr, int(count)));
    newerVersionNote_->setVisible(count > 0);
}

void Sidebar::setPage(const std::optional<SettingsPage>& page)
{
    settingPage_ = true;
    const int row = page ? model_->rowOf(*page) : -1;
    if (row >= 0)
        list_->setCurrentIndex(model_->index(row));
    else
        list_->clearSelection();
    settingPage_ = false;
    refreshDeleteButton();
}

std::optional<QUuid> Sidebar::selectedCamera() const
{
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const std::optional<SettingsPage> page = model_->pageAt(rows.first().row());
    if (!page || !page->isCamera())
        return std::nullopt;
    return page->camera;
}

std::unique_ptr<QMenu> Sidebar::contextMenu(const QUuid& camera)
{
    auto menu = std::make_unique<QMenu>();
    bool member = false;
    for (const CameraSource& source : store_.sources()) {
        if (source.id == camera) {
            member = source.inGrid.value_or(false);
            break;
        }
    }
    //: Context menu of a camera in the settings' list, for a camera in the multi-camera view.
    const QString leaveGrid = tr("Remove from Multi-Camera View");
    //: Context menu of a camera in the settings' list, for a camera not in the multi-camera view.
    const QString joinGrid = tr("Add to Multi-Camera View");
    QAction* grid = menu->addAction(member ? leaveGrid : joinGrid);
    connect(grid, &QAction::triggered, this,
            [this, camera, member] { store_.setInGrid(camera, !member); });
    menu->addSeparator();
    //: Context menu of a camera in the settings' list: asks, then deletes the camera.
    QAction* remove = menu->addAction(tr("Delete"));
    connect(remove, &QAction::triggered, this, [this, camera] { Q_EMIT deleteRequested(camera); });
    return menu;
}

void Sidebar::selectionChanged()
{
    refreshDeleteButton();
    if (settingPage_)
        return;
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (const std::optional<SettingsPage> page = model_->pageAt(rows.first().row()))
        Q_EMIT pageChosen(*page);
}

void Sidebar::deleteSelected()
{
    if (const std::optional<QUuid> camera = selectedCamera())
        Q_EMIT deleteRequested(*camera);
}

void Sidebar::refreshDeleteButton()
{
    delete_->setEnabled(selectedCamera().has_value());
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete)) {
            deleteSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
