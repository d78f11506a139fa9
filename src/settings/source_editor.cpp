#include "settings/source_editor.h"

#include "alerts/alert_center.h"
#include "settings/alerts_section.h"
#include "settings/certificate_offer.h"
#include "settings/device_picker.h"
#include "settings/form_section.h"
#include "settings/home_assistant_picker.h"
#include "settings/interval_stepper.h"
#include "settings/kind_presentation.h"
#include "settings/source_header.h"
#include "settings/token_writer.h"
#include "sources/ffmpeg.h"
#include "sources/keychain.h"
#include "sources/source_store.h"
#include "stream/stream_controller.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QColor red(255, 59, 48);
const QColor orange(255, 149, 0);

// Selectable labels draw their text in the Text role, others in WindowText.
void paintText(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// A second, smaller line under a switch.
QWidget* switchWithNote(QCheckBox* control, QWidget* note)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(control);
    note->setContentsMargins(control->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6, 0, 0, 0);
    layout->addWidget(note);
    return box;
}

QLabel* noteLabel(const QString& text, const QFont& base)
{
    auto* label = new QLabel(text);
    label->setFont(scaledFont(TextStyle::caption, base));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextFormat(Qt::PlainText);
    return label;
}

bool askWithDialog(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box.setInformativeText(message);
    //: Button of the question "Delete “camera”?" that deletes the camera; beside Cancel.
    QPushButton* remove = box.addButton(QCoreApplication::translate("SourceEditor", "Delete"),
                                        QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == remove;
}

} // namespace

SourceEditor::SourceEditor(const SettingsEnvironment& environment, const QUuid& camera,
                           QWidget* parent)
    : QWidget(parent), store_(*environment.store), camera_(camera),
      videoInputs_(environment.videoInputs),
      ffmpegPath_(environment.ffmpegPath ? environment.ffmpegPath
                                         : std::function([] { return FFmpeg::path(); })),
      confirmDelete_(environment.confirmDelete ? environment.confirmDelete : askWithDialog),
      header_(new SourceHeader(environment.makeController ? environment.makeController(nullptr)
                                                          : new StreamController,
                               environment.delays)),
      tokenWriter_(new TokenWriter(
          canonicalUuid(camera), SourceStore::typingPause, environment.typingDelays,
          [this](const QString& token, bool stored) {
              // A keyring that does not keep the token never loses it silently: the field
              // says so.
              tokenFailed_ = !stored && !token.isEmpty();
              refresh();
              // Alerts listen with the token as stored.
              if (alertCenter_)
                  alertCenter_->refresh();
          },
          this)),
      alertCenter_(environment.alerts)
{
    auto* headerSection = new FormSection;
    headerSection->body()->addWidget(header_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(18);
    column->addWidget(headerSection);
    column->addWidget(makeConnectionSection());
    column->addWidget(makePictureSection());
    alerts_ = new AlertsSection(store_, camera_, alertCenter_);
    connect(homeAssistant_, &HomeAssistantPicker::statesLoaded, alerts_, &AlertsSection::setStates);
    column->addWidget(alerts_);
    column->addWidget(makeDeleteSection());
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    //: What a screen reader calls a camera's page in the settings window.
    scroll->setAccessibleName(tr("Camera settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(header_, &SourceHeader::nameEdited, this,
            [this](const QString& name) { editByTyping([&](CameraSource& c) { c.name = name; }); });
    connect(header_->nameField(), &QLineEdit::editingFinished, this,
            [this] { writeTypedChanges(); });
    connect(header_, &SourceHeader::certificateTrusted, this, [this](const QString& fingerprint) {
        edit([&](CameraSource& c) { c.certificateSHA256 = fingerprint; });
        const std::optional<CameraSource> camera = current();
        if (camera && KindPresentation::row(camera->kind).picksEntity && !token_->text().isEmpty())
            homeAssistant_->load();
    });
    connect(&store_, &SourceStore::sourcesChanged, this, &SourceEditor::refresh);
    refresh();
}

SourceEditor::~SourceEditor() = default;

QWidget* SourceEditor::makeConnectionSection()
{
    //: Heading of the first section of a camera's page in the settings: type, address, token.
    connection_ = new FormSection(tr("Connection"));
    fields_ = new QFormLayout;
    fields_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    type_ = new QComboBox;
    //: What a screen reader calls the menu of camera types on a camera's page in the settings.
    type_->setAccessibleName(tr("Type"));
    for (const SourceKind kind : allSourceKinds)
        type_->addItem(QIcon(KindPresentation::badge(kind, 16, devicePixelRatioF())),
                       KindPresentation::title(kind), int(kind));
    connect(type_, &QComboBox::activated, this, [this](int index) {
        const auto kind = SourceKind(type_->itemData(index).toInt());
        edit([&](CameraSource& c) { c.kind = kind; });
    });
    //: Label of the menu of camera types on a camera's page in the settings.
    fields_->addRow(tr("Type"), type_);

    devices_ = new DevicePicker(videoInputs_);
    connect(devices_, &DevicePicker::deviceChosen, this,
            [this](const QString& id) { edit([&](CameraSource& c) { c.deviceID = id; }); });
    //: Label of the menu of this computer's cameras on a local camera's page in the settings.
    fields_->addRow(tr("Camera"), devices_);

    address_ = new QLineEdit;
    //: What a screen reader calls the camera's address field in the settings.
    address_->setAccessibleName(tr("Address"));
    address_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                  Qt::ImhUrlCharactersOnly);
    connect(address_, &QLineEdit::textChanged, this, [this](const QString& url) {
        if (!showingCamera_)
            editByTyping([&](CameraSource& c) { c.url = url; });
    });
    //: Label of the camera's address field (a URL) in the settings.
    fields_->addRow(tr("Address"), address_);

    gridAddress_ = new QLineEdit;
    //: What a screen reader calls the field of the smaller stream that the multi-camera view shows.
    gridAddress_->setAccessibleName(tr("Grid address"));
    //: Placeholder of the grid address field on a camera's page in the settings.
    gridAddress_->setPlaceholderText(tr("Optional: a smaller stream for the grid"));
    gridAddress_->setInputMethodHints(address_->inputMethodHints());
    connect(gridAddress_, &QLineEdit::textChanged, this, [this](const QString& url) {
        if (!showingCamera_)
            editByTyping([&](CameraSource& c) { c.gridURL = url; });
    });
    //: Label of the field of the smaller stream that the multi-camera view shows, under Address.
    fields_->addRow(tr("Grid address"), gridAddress_);

    token_ = new QLineEdit;
    token_->setEchoMode(QLineEdit::Password);
    //: What a screen reader calls the field of the camera's access token (a secret kept in the
    //: desktop's keyring).
    token_->setAccessibleName(tr("Token"));
    token_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    connect(token_, &QLineEdit::textChanged, this, &SourceEditor::tokenEdited);
    //: Label of the field of the camera's access token (a secret kept in the desktop's keyring).
    fields_->addRow(tr("Token"), token_);
    for (QLineEdit* field : {address_, gridAddress_, token_})
        connect(field, &QLineEdit::editingFinished, this, [this] { writeTypedChanges(); });

    //: Shown in red under the Token field when the desktop has no password store (keyring) to keep
    //: it.
    tokenError_ = new QLabel(tr("The token could not be saved: no keyring is available."));
    tokenError_->setWordWrap(true);
    paintText(tokenError_, red);
    fields_->addRow(QString(), tokenError_);

    //: Shown in red under the Token field when the desktop's password store (keyring) does not
    //: answer.
    keyringSilence_ = new QLabel(tr("The keyring did not answer."));
    keyringSilence_->setWordWrap(true);
    paintText(keyringSilence_, red);
    fields_->addRow(QString(), keyringSilence_);
    // The stored token is shown after all once the keyring is back.
    connect(Keychain::Events::instance(), &Keychain::Events::answeringAgain, this, [this] {
        if (keyringSilent_)
            loadToken();
    });

    homeAssistant_ = new HomeAssistantPicker(store_, camera_, [this] { return token_->text(); });
    //: Label of the menu of Home Assistant's cameras on a Home Assistant camera's page in the
    //: settings.
    fields_->addRow(tr("Camera"), homeAssistant_);
    // The server's list is the first thing a Home Assistant camera fetches: its certificate is
    // offered where the preview's would be.
    connect(homeAssistant_, &HomeAssistantPicker::certificateRefused, header_->certificateOffer(),
            &CertificateOffer::offer);

    ffmpegWarning_ = new QLabel;
    {
        const int side = fontMetrics().height();
        const QPixmap symbol =
            Symbols::bundledIcon(QStringLiteral("exclamationmark.triangle.fill"), orange)
                .pixmap(side, side);
        auto* warning = new QWidget;
        auto* row = new QHBoxLayout(warning);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* icon = new QLabel;
        icon->setPixmap(symbol);
        row->addWidget(icon);
        //: Shown in orange on an RTSP camera's page in the settings when the ffmpeg program is
        //: missing. Keep the command as it is.
        ffmpegWarning_->setText(tr("ffmpeg is not installed: sudo apt install ffmpeg"));
        ffmpegWarning_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        paintText(ffmpegWarning_, orange);
        row->addWidget(ffmpegWarning_, 1);
        fields_->addRow(QString(), warning);
    }

    connection_->body()->addLayout(fields_);
    return connection_;
}

QWidget* SourceEditor::makePictureSection()
{
    //: Heading of the second section of a camera's page in the settings: mirror, multi-camera view,
    //: refresh.
    auto* section = new FormSection(tr("Picture"));

    //: Check box on a camera's page in the settings: shows the picture flipped left to right.
    mirror_ = new QCheckBox(tr("Mirror horizontally"));
    //: What a screen reader calls the check box that flips the picture left to right.
    mirror_->setAccessibleName(tr("Mirror horizontally"));
    connect(mirror_, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](CameraSource& c) { c.mirror = on; }); });
    section->body()->addWidget(switchWithNote(
        mirror_,
        //: Small note under "Mirror horizontally".
        noteLabel(tr("Shows you the way a mirror does, for a check before a call."), font())));

    //: Check box on a camera's page in the settings: the camera is one of the tiles of the popup's
    //: grid.
    grid_ = new QCheckBox(tr("Show in multi-camera view"));
    //: What a screen reader calls the check box that puts the camera in the multi-camera view.
    grid_->setAccessibleName(tr("Show in multi-camera view"));
    connect(grid_, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](CameraSource& c) { c.inGrid = on; }); });
    auto* note = new QWidget;
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(0);
    //: Small note under "Show in multi-camera view", first half: the grid symbol (four squares) and
    //: the second half " button opens." follow, in one line. Mind the spaces at the joins.
    auto* before = noteLabel(tr("Adds it to the grid the "), font());
    auto* symbol = new QLabel;
    const int side = QFontMetrics(before->font()).height() - 2;
    QColor faint = palette().color(QPalette::Text);
    faint.setAlphaF(0.6f);
    symbol->setPixmap(Symbols::icon(QStringLiteral("square.grid.2x2"), faint).pixmap(side, side));
    noteRow->addWidget(before);
    noteRow->addWidget(symbol);
    //: Small note under "Show in multi-camera view", second half, after the grid symbol (four
    //: squares): see "Adds it to the grid the ". Mind the space at the join.
    noteRow->addWidget(noteLabel(tr(" button opens."), font()));
    noteRow->addStretch();
    section->body()->addWidget(switchWithNote(grid_, note));

    intervalRow_ = new QWidget;
    auto* row = new QHBoxLayout(intervalRow_);
    row->setContentsMargins(0, 0, 0, 0);
    //: Label of the seconds field of a snapshot camera's page in the settings: how often the
    //: picture is fetched; the field shows e.g. "2 s".
    auto* label = new QLabel(tr("Refresh every"));
    interval_ = new IntervalStepper;
    //: What a screen reader calls the seconds field of a snapshot camera.
    interval_->setAccessibleNames(tr("Refresh every"));
    label->setBuddy(interval_);
    connect(interval_, &QDoubleSpinBox::valueChanged, this,
            [this](double seconds) { edit([&](CameraSource& c) { c.interval = seconds; }); });
    row->addWidget(label);
    row->addStretch();
    row->addWidget(interval_);
    section->body()->addWidget(intervalRow_);
    return section;
}

QWidget* SourceEditor::makeDeleteSection()
{
    auto* section = new QWidget;
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    //: Red button at the end of a camera's page in the settings; asks before it deletes.
    delete_ = new QPushButton(tr("Delete Camera…"));
    //: What a screen reader calls the button that deletes the camera.
    delete_->setAccessibleName(tr("Delete Camera…"));
    paintText(delete_, red);
    QPalette palette = delete_->palette();
    palette.setColor(QPalette::ButtonText, red);
    delete_->setPalette(palette);
    connect(delete_, &QPushButton::clicked, this, &SourceEditor::askToDelete);
    row->addWidget(delete_);
    return section;
}

template <typename Change> void SourceEditor::edit(Change change)
{
    std::optional<CameraSource> camera = current();
    if (!camera)
        return;
    change(*camera);
    store_.setSource(*camera);
}

template <typename Change> void SourceEditor::editByTyping(Change change)
{
    std::optional<CameraSource> camera = current();
    if (!camera)
        return;
    change(*camera);
    store_.setSource(*camera, SourceStore::Write::afterTyping);
}

void SourceEditor::writeTypedChanges(std::chrono::milliseconds keyringWait)
{
    store_.writeTypedChanges();
    if (keyringWait > std::chrono::milliseconds::zero())
        tokenWriter_->writeNowAndWait(keyringWait);
    else
        tokenWriter_->writeNow();
}

std::optional<CameraSource> SourceEditor::current() const
{
    for (const CameraSource& source : store_.sources()) {
        if (source.id == camera_)
            return source;
    }
    return std::nullopt;
}

void SourceEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    loadToken();
}

void SourceEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    writeTypedChanges();
}

void SourceEditor::loadToken()
{
    Keychain::read(canonicalUuid(camera_), this, [this](Keychain::TokenAnswer answer) {
        keyringSilent_ = !answer.answered;
        // What the user typed meanwhile wins over what the keyring had.
        if (tokenTyped_ || keyringSilent_) {
            refresh();
            return;
        }
        settingToken_ = true;
        token_->setText(answer.token.value_or(QString()));
        settingToken_ = false;
        refresh();
        const std::optional<CameraSource> camera = current();
        if (camera && KindPresentation::row(camera->kind).picksEntity && !token_->text().isEmpty())
            homeAssistant_->load();
    });
}

void SourceEditor::tokenEdited(const QString& text)
{
    if (settingToken_)
        return;
    tokenTyped_ = true;
    // The account is this editor's camera, fixed when the editor was made.
    tokenWriter_->setToken(text.trimmed());
    refresh();
}

void SourceEditor::refresh()
{
    const std::optional<CameraSource> camera = current();
    if (!camera)
        return;
    const SourceKind kind = camera->kind;
    const SourceKindTraits& core = traits(kind);
    const KindPresentation::Row& shown = KindPresentation::row(kind);

    header_->setCamera(*camera, token_->text());

    type_->setCurrentIndex(type_->findData(int(kind)));
    fields_->setRowVisible(devices_, core.isCaptureDevice);
    fields_->setRowVisible(address_, !core.isCaptureDevice);
    fields_->setRowVisible(gridAddress_, core.takesGridAddress);
    fields_->setRowVisible(token_, core.readsToken);
    fields_->setRowVisible(tokenError_, core.readsToken && tokenFailed_);
    fields_->setRowVisible(keyringSilence_, core.readsToken && keyringSilent_ && !tokenTyped_);
    fields_->setRowVisible(homeAssistant_, shown.picksEntity);
    fields_->setRowVisible(ffmpegWarning_->parentWidget(), shown.needsFFmpeg && !ffmpegPath_());

    devices_->setDeviceID(camera->deviceID);
    homeAssistant_->setEntity(camera->entity);
    showingCamera_ = true;
    if (address_->text() != camera->url)
        address_->setText(camera->url);
    if (gridAddress_->text() != camera->gridURL)
        gridAddress_->setText(camera->gridURL);
    showingCamera_ = false;
    address_->setPlaceholderText(KindPresentation::addressPlaceholder(kind));
    token_->setPlaceholderText(KindPresentation::tokenPlaceholder(kind));
    connection_->setFooter(KindPresentation::helpText(kind));

    {
        const QSignalBlocker mirrorBlocker(mirror_);
        const QSignalBlocker gridBlocker(grid_);
        const QSignalBlocker intervalBlocker(interval_);
        mirror_->setChecked(camera->mirror);
        grid_->setChecked(camera->inGrid.value_or(false));
        if (std::abs(interval_->value() - camera->interval) > 1e-9)
            interval_->setValue(camera->interval);
    }
    intervalRow_->setVisible(shown.showsInterval);
}

QLabel* SourceEditor::helpText() const
{
    return connection_->footer();
}

QString SourceEditor::deleteTitle() const
{
    const std::optional<CameraSource> camera = current();
    //: Question before a camera is deleted, the title of its dialog. %1: the camera's name; quote
    //: it as the language does.
    return tr("Delete \"%1\"?").arg(camera ? camera->name : QString());
}

void SourceEditor::askToDelete()
{
    //: Under the question "Delete “camera”?" before a camera is deleted.
    if (confirmDelete_(this, deleteTitle(), tr("Its settings and saved token are removed.")))
        Q_EMIT deleteConfirmed();
}
