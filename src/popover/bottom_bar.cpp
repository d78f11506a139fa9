#include "popover/bottom_bar.h"

#include "browser/browser.h"
#include "popover/bar_controls.h"
#include "popover/camera_picker.h"
#include "popover/status_dot.h"
#include "sources/source_store.h"
#include "viewer/viewer.h"
#include "widgets/menu_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>

BottomBar::BottomBar(Viewer& viewer, Browser& browser, std::function<void()> openSettings,
                     QWidget* parent)
    : QWidget(parent), viewer_(viewer), browser_(browser), openSettings_(std::move(openSettings)),
      dot_(new StatusDot(&viewer.single(), this)), picker_(new CameraPicker(this)),
      gridButton_(new PullDownButton(this)), gridMenu_(new QMenu(this)),
      browserButton_(makeButton()), modeButton_(makeButton()), settingsButton_(makeButton()),
      viewButton_(new PullDownButton(this)), viewMenu_(new QMenu(this)),
      //: Entry of the View menu in the popup's bottom bar: opens the camera in a window of its
      //: own that stays above other windows.
      keepOnTop_(viewMenu_->addAction(tr("Keep on Top"))),
      //: Entry of the View menu in the popup's bottom bar.
      fullScreen_(viewMenu_->addAction(tr("Full Screen"))),
      //: Entry of the View menu in the popup's bottom bar: shows the cameras one after another.
      cycle_(viewMenu_->addAction(tr("Cycle")))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(marginX, marginY, marginX, marginY);
    row->setSpacing(spacing);
    row->addWidget(dot_);
    row->addWidget(picker_);
    row->addWidget(gridButton_);
    row->addWidget(viewButton_);
    row->addStretch(1);
    row->addWidget(browserButton_);
    row->addWidget(modeButton_);
    row->addWidget(settingsButton_);

    //: What a screen reader calls the camera menu in the popup's bottom bar.
    picker_->setAccessibleName(tr("Camera"));
    gridButton_->setMenu(gridMenu_);
    //: Menu button in the popup's bottom bar (Keep on Top, Full Screen, Cycle). Short: the bar is
    //: narrow.
    viewButton_->setText(tr("View"));
    //: What a screen reader calls the View menu button in the popup's bottom bar.
    viewButton_->setAccessibleName(tr("View"));
    viewButton_->setMenu(viewMenu_);
    // The keys are the windows' own (they work with the bar hidden); the menu only shows them.
    const QList<std::pair<QAction*, QKeySequence>> keys{
        {keepOnTop_, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {fullScreen_, QKeySequence(Qt::Key_F11)},
        {cycle_, QKeySequence(Qt::Key_C)}};
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setCheckable(true);
    }
    connect(keepOnTop_, &QAction::triggered, this, [this] {
        if (const std::optional<CameraSource> camera = viewer_.store().selected())
            Q_EMIT keepOnTopPicked(camera->id);
    });
    connect(fullScreen_, &QAction::triggered, this, &BottomBar::fullScreenPicked);
    connect(cycle_, &QAction::triggered, this, &BottomBar::cyclePicked);
    connect(&viewer_, &Viewer::windowsChanged, this, &BottomBar::refreshViewMenu);
    connect(&viewer_, &Viewer::singleChanged, this, &BottomBar::followSingle);

    SourceStore& store = viewer_.store();
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QUuid id = picker_->itemData(index).toUuid();
        if (!id.isNull())
            viewer_.store().setSelectedID(id);
    });
    connect(browserButton_, &SymbolButton::clicked, this, [this] {
        if (const std::optional<CameraSource> camera = viewer_.store().selected())
            browser_.open(*camera);
    });
    connect(modeButton_, &SymbolButton::clicked, this, [this] {
        viewer_.setMode(viewer_.mode() == Viewer::Mode::single ? Viewer::Mode::grid
                                                               : Viewer::Mode::single);
    });
    connect(settingsButton_, &SymbolButton::clicked, this, [this] {
        if (openSettings_)
            openSettings_();
    });

    connect(&viewer_, &Viewer::modeChanged, this, &BottomBar::refresh);
    connect(&store, &SourceStore::sourcesChanged, this, &BottomBar::refresh);
    connect(&store, &SourceStore::selectedIDChanged, this, &BottomBar::refresh);
    refresh();
}

BottomBar::~BottomBar() = default;

// Called from the initialiser list, when later members are not set yet; it may rely only on the
// QWidget base.
SymbolButton* BottomBar::makeButton()
{
    return new SymbolButton(this);
}

void BottomBar::refresh()
{
    const bool single = viewer_.mode() == Viewer::Mode::single;
    dot_->setVisible(single);
    picker_->setVisible(single);
    gridButton_->setVisible(!single);
    refreshPicker();
    refreshGridMenu();
    refreshButtons();
    refreshViewMenu();
}

void BottomBar::followSingle()
{
    // The dot shows the stream the single view shows, a camera window's when it shares one.
    auto* dot = new StatusDot(&viewer_.single(), this);
    delete layout()->replaceWidget(dot_, dot);
    delete dot_;
    dot_ = dot;
    dot_->setVisible(viewer_.mode() == Viewer::Mode::single);
}

void BottomBar::setFullScreen(bool fullScreen)
{
    inFullScreen_ = fullScreen;
    refreshViewMenu();
}

void BottomBar::setCycling(bool cycling)
{
    cycle_->setChecked(cycling);
}

void BottomBar::refreshViewMenu()
{
    const bool single = viewer_.mode() == Viewer::Mode::single;
    const std::optional<CameraSource> selected = viewer_.store().selected();
    keepOnTop_->setVisible(single && selected);
    keepOnTop_->setChecked(selected && viewer_.windowStream(selected->id));
    fullScreen_->setChecked(inFullScreen_);
    cycle_->setVisible(inFullScreen_ && !single);
    if (!cycle_->isVisible())
        cycle_->setChecked(false);
}

void BottomBar::refreshPicker()
{
    const SourceStore& store = viewer_.store();
    const QList<CameraSource>& cameras = store.sources();

    // Rebuilt only when the entries differ, so a choice in progress is never pulled away.
    bool same = picker_->count() == cameras.size();
    // Compares ids and names position by position and stops at the first difference, so a renamed
    // or moved camera leads to a rebuild even though the count is the same.
    for (qsizetype i = 0; same && i < cameras.size(); ++i) {
        same = picker_->itemData(int(i)).toUuid() == cameras[i].id &&
               picker_->itemText(int(i)) == cameras[i].name;
    }
    // Holds to the end of the function: clearing, filling and setting the index would each
    // announce a new current entry that nobody chose.
    const QSignalBlocker blocker(picker_);
    if (!same) {
        picker_->clear();
        for (const CameraSource& camera : cameras)
            picker_->addItem(camera.name, camera.id);
    }
    const std::optional<CameraSource> selected = store.selected();
    // -1 leaves the picker without a current entry, when nothing is selected or when findData has
    // no match.
    picker_->setCurrentIndex(selected ? picker_->findData(selected->id) : -1);
    // The picker normally does this on currentIndexChanged, which is blocked here; without it a
    // renamed or newly selected camera would keep the width of the old label.
    picker_->updateGeometry();
}

void BottomBar::refreshGridMenu()
{
    SourceStore& store = viewer_.store();
    //: Menu button in the popup's bottom bar that picks the cameras of the multi-camera view.
    //: %n: how many it shows now. Short: the bar is narrow.
    gridButton_->setText(tr("Cameras (%n)", nullptr, int(store.gridSources().size())));

    // The action being triggered may be the one replaced here: let it go later.
    for (QAction* action : gridMenu_->actions()) {
        gridMenu_->removeAction(action);
        action->deleteLater();
    }
    for (const CameraSource& camera : store.sources()) {
        QAction* action = gridMenu_->addAction(literalMenuText(camera.name));
        action->setCheckable(true);
        action->setChecked(camera.inGrid.value_or(false));
        const QUuid id = camera.id;
        connect(action, &QAction::triggered, this,
                [this, id](bool on) { viewer_.store().setInGrid(id, on); });
    }
}

void BottomBar::refreshButtons()
{
    const bool single = viewer_.mode() == Viewer::Mode::single;
    const std::optional<CameraSource> selected = viewer_.store().selected();
    browserButton_->setVisible(single && selected && Browser::canOpen(*selected));
    browserButton_->setSymbol(QStringLiteral("safari"));
    //: Tool tip of the compass button in the popup's bottom bar: opens the camera's stream in the
    //: web browser.
    browserButton_->setToolTip(tr("Open large in the browser"));

    modeButton_->setSymbol(single ? QStringLiteral("square.grid.2x2")
                                  : QStringLiteral("rectangle"));
    if (single)
        //: Tool tip of the grid button in the popup's bottom bar: shows all cameras at once.
        modeButton_->setToolTip(tr("Multi-camera view"));
    else
        //: Tool tip of the button in the popup's bottom bar that goes back to one camera.
        modeButton_->setToolTip(tr("Single camera"));

    settingsButton_->setSymbol(QStringLiteral("gearshape"));
    //: Tool tip of the gear button in the popup's bottom bar: opens the settings window.
    settingsButton_->setToolTip(tr("Settings"));

    for (SymbolButton* button : {browserButton_, modeButton_, settingsButton_})
        button->setAccessibleName(button->toolTip());
}
