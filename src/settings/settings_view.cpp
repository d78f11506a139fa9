#include "settings/settings_view.h"

#include "settings/cameras_on_network_dialog.h"

#include "settings/device_picker.h"
#include "settings/general_page.h"
#include "settings/sidebar.h"
#include "settings/sidebar_model.h"
#include "settings/source_editor.h"
#include "settings/source_header.h"
#include "sources/source_store.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int sidebarMinimum = 210;
constexpr int sidebarIdeal = 230;
constexpr int sidebarMaximum = 300;

std::optional<CameraSource> findCamera(const SourceStore& store, const QUuid& id)
{
    for (const CameraSource& source : store.sources()) {
        if (source.id == id)
            return source;
    }
    return std::nullopt;
}

} // namespace

SettingsView::SettingsView(SettingsEnvironment environment, bool startOnGeneral, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), startOnGeneral_(startOnGeneral),
      sidebar_(new Sidebar(*environment_.store, environment_.videoInputs)), title_(new QLabel),
      detail_(new QWidget)
{
    setMinimumSize(760, 520);

    sidebar_->setMinimumWidth(sidebarMinimum);
    sidebar_->setMaximumWidth(sidebarMaximum);
    sidebar_->setAutoFillBackground(true);

    QFont titleFont = scaledFont(TextStyle::title3, font());
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setContentsMargins(20, 12, 20, 8);
    //: What a screen reader calls the title over the right-hand page of the settings window.
    title_->setAccessibleName(tr("Page title"));

    auto* detailLayout = new QVBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addWidget(title_);

    // The sidebar column can be dragged between its bounds; extra window width goes to the page.
    auto* split = new QSplitter;
    split->setChildrenCollapsible(false);
    split->addWidget(sidebar_);
    split->addWidget(detail_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({sidebarIdeal, 820 - sidebarIdeal});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(split);

    connect(sidebar_, &Sidebar::pageChosen, this, &SettingsView::setPage);
    connect(sidebar_, &Sidebar::addRequested, this, &SettingsView::add);
    connect(sidebar_, &Sidebar::findCamerasRequested, this, &SettingsView::findCameras);
    connect(sidebar_, &Sidebar::deleteRequested, this, &SettingsView::remove);
    connect(environment_.store, &SourceStore::sourcesChanged, this, &SettingsView::followStore);

    showDetail();
}

SettingsView::~SettingsView() = default;

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (page_)
        return;
    if (startOnGeneral_)
        setPage(SettingsPage::general());
    else if (const std::optional<CameraSource> selected = environment_.store->selected())
        setPage(SettingsPage::of(selected->id));
    else
        setPage(SettingsPage::general());
}

void SettingsView::setPage(const SettingsPage& page)
{
    page_ = page;
    sidebar_->setPage(page_);
    showDetail();
}

CamerasOnNetworkDialog* SettingsView::camerasDialog() const
{
    return camerasDialog_;
}

void SettingsView::findCameras()
{
    if (camerasDialog_) {
        camerasDialog_->raise();
        camerasDialog_->activateWindow();
        return;
    }
    camerasDialog_ =
        new CamerasOnNetworkDialog(*environment_.store, environment_.onvifDelays, window());
    camerasDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(camerasDialog_, &CamerasOnNetworkDialog::cameraFound, this, &SettingsView::addCamera);
    camerasDialog_->open();
}

void SettingsView::addCamera(CameraSource camera)
{
    SourceStore& store = *environment_.store;
    const QUuid id = store.add(camera.kind);
    const auto added = std::find_if(store.sources().cbegin(), store.sources().cend(),
                                    [&](const CameraSource& c) { return c.id == id; });
    if (added == store.sources().cend())
        return;
    camera.id = id;
    camera.inGrid = added->inGrid;
    camera.mirror = added->mirror;
    store.setSource(camera);
    store.setSelectedID(id);
    setPage(SettingsPage::of(id));
}

void SettingsView::add(SourceKind kind)
{
    setPage(SettingsPage::of(environment_.store->add(kind)));
    // A new camera is named first; Tab goes on to its connection fields.
    if (SourceEditor* page = editor()) {
        page->header()->nameField()->setFocus();
        page->header()->nameField()->selectAll();
    }
}

void SettingsView::remove(const QUuid& camera)
{
    const std::optional<QUuid> next = environment_.store->remove(camera);
    setPage(next ? SettingsPage::of(*next) : SettingsPage::general());
}

void SettingsView::writeTypedChanges(std::chrono::milliseconds keyringWait)
{
    if (SourceEditor* page = editor())
        page->writeTypedChanges(keyringWait);
    environment_.store->writeTypedChanges();
}

void SettingsView::followStore()
{
    sidebar_->setPage(page_);
    showDetail();
}

void SettingsView::showDetail()
{
    const bool general = page_ && !page_->isCamera();
    std::optional<QUuid> camera;
    if (page_ && page_->isCamera() && findCamera(*environment_.store, page_->camera))
        camera = page_->camera;

    QWidget* next = nullptr;
    if (general && !generalPage()) {
        next = new GeneralPage(environment_.preferences, environment_.loginItem());
    } else if (camera && (!editor() || shownCamera_ != camera)) {
        auto* editor = new SourceEditor(environment_, *camera);
        connect(editor, &SourceEditor::deleteConfirmed, this, [this, id = *camera] { remove(id); });
        // A device plugged in shows under its name in the sidebar too.
        connect(editor->devicePicker()->refreshButton(), &QToolButton::clicked, sidebar_->model(),
                &SidebarModel::refreshDevices);
        next = editor;
    } else if (!general && !camera && !placeholderDescription_) {
        next = makePlaceholder();
    }
    if (next) {
        if (content_) {
            // Hiding stops an editor's preview before the next one starts; the page may be the
            // sender of the call that brought us here, so it goes once that call has returned.
            content_->hide();
            content_->setParent(nullptr);
            content_->deleteLater();
        }
        placeholderDescription_ = nullptr;
        if (!camera && !general)
            placeholderDescription_ = next->findChild<QLabel*>(QStringLiteral("description"));
        content_ = next;
        detail_->layout()->addWidget(content_);
        // A child added to a window on screen stays hidden until it is shown.
        content_->setVisible(true);
        shownCamera_ = camera;
    }
    if (placeholderDescription_ && environment_.store->sources().isEmpty())
        //: Under "No Camera Selected" in the settings window while there is no camera; + is the
        //: add button under the list on the left.
        placeholderDescription_->setText(tr("Add a camera with + on the left."));
    else if (placeholderDescription_)
        //: Under "No Camera Selected" in the settings window.
        placeholderDescription_->setText(tr("Pick a camera on the left to edit it."));
    refreshTitle();
}

QWidget* SettingsView::makePlaceholder()
{
    auto* placeholder = new QWidget;
    auto* symbol = new QLabel;
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.45f);
    symbol->setPixmap(Symbols::bundledIcon(QStringLiteral("web.camera"), faint).pixmap(44, 44));
    symbol->setAlignment(Qt::AlignCenter);
    //: Heading of the settings window's right-hand page while no camera is chosen in the list on
    //: the left.
    auto* heading = new QLabel(tr("No Camera Selected"));
    QFont headingFont = scaledFont(TextStyle::title3, font());
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    auto* description = new QLabel;
    description->setObjectName(QStringLiteral("description"));
    description->setAlignment(Qt::AlignCenter);
    description->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(placeholder);
    layout->addStretch();
    layout->addWidget(symbol);
    layout->addSpacing(6);
    layout->addWidget(heading);
    layout->addWidget(description);
    layout->addStretch(2);
    return placeholder;
}

QString SettingsView::columnTitle() const
{
    //: Title of the settings window's right-hand page while none is chosen: the program's name.
    const QString nothing = tr("Varno");
    if (!page_)
        return nothing;
    if (!page_->isCamera())
        //: Title of the General page of the settings window; the same word as its row on the
        //: left.
        return tr("General");
    const std::optional<CameraSource> camera = findCamera(*environment_.store, page_->camera);
    if (!camera)
        return nothing;
    //: Title of a camera's page in the settings window when the camera has no name.
    return camera->name.isEmpty() ? tr("Camera") : camera->name;
}

void SettingsView::refreshTitle()
{
    const QString title = columnTitle();
    if (title_->text() == title)
        return;
    title_->setText(title);
    Q_EMIT columnTitleChanged(title);
}

SourceEditor* SettingsView::editor() const
{
    return qobject_cast<SourceEditor*>(content_);
}

GeneralPage* SettingsView::generalPage() const
{
    return qobject_cast<GeneralPage*>(content_);
}

QString SettingsView::placeholderText() const
{
    return placeholderDescription_ ? placeholderDescription_->text() : QString();
}
