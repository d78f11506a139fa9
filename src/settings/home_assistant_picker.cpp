#include "settings/home_assistant_picker.h"

#include "net/certificate_trust.h"
#include "sources/keychain.h"
#include "sources/source_store.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

std::optional<CameraSource> findCamera(const SourceStore& store, const QUuid& id)
{
    for (const CameraSource& source : store.sources()) {
        if (source.id == id)
            return source;
    }
    return std::nullopt;
}

} // namespace

HomeAssistantPicker::HomeAssistantPicker(SourceStore& store, const QUuid& camera,
                                         std::function<QString()> token, QWidget* parent)
    : QWidget(parent), store_(store), camera_(camera), token_(std::move(token)),
      message_(new QLabel), picker_(new QComboBox), load_(new QToolButton),
      //: Button beside the menu of Home Assistant's cameras on a Home Assistant camera's page in
      //: the settings.
      addAll_(new QPushButton(tr("Add All Cameras")))
{
    message_->setFont(scaledFont(TextStyle::callout, font()));
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->setTextFormat(Qt::PlainText);
    message_->hide();
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    //: What a screen reader calls the menu of Home Assistant's cameras on a Home Assistant camera's
    //: page in the settings.
    picker_->setAccessibleName(tr("Camera"));
    load_->setAutoRaise(true);
    load_->setIcon(
        Symbols::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
    //: Tool tip of the round-arrow button beside the menu of Home Assistant's cameras.
    load_->setToolTip(tr("Load cameras from Home Assistant"));
    //: What a screen reader calls the round-arrow button beside the menu of Home Assistant's
    //: cameras.
    load_->setAccessibleName(tr("Load cameras from Home Assistant"));
    //: What a screen reader calls the button that adds every camera of Home Assistant.
    addAll_->setAccessibleName(tr("Add All Cameras"));
    //: Tool tip of the "Add All Cameras" button.
    addAll_->setToolTip(tr("Adds a camera for every camera of the list that is not set up yet"));
    addAll_->setEnabled(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(message_);
    layout->addWidget(picker_);
    layout->addWidget(load_);
    layout->addWidget(addAll_);
    layout->addStretch();

    connect(picker_, &QComboBox::activated, this,
            [this](int index) { chooseEntity(picker_->itemData(index).toString()); });
    connect(load_, &QToolButton::clicked, this, &HomeAssistantPicker::load);
    connect(addAll_, &QPushButton::clicked, this, &HomeAssistantPicker::addAll);
    rebuild();
}

HomeAssistantPicker::~HomeAssistantPicker() = default;

void HomeAssistantPicker::setEntity(const std::optional<QString>& entity)
{
    if (entity == entity_)
        return;
    entity_ = entity;
    rebuild();
}

void HomeAssistantPicker::load()
{
    const std::optional<CameraSource> camera = findCamera(store_, camera_);
    const std::optional<QUrl> base =
        camera ? HomeAssistant::baseURL(camera->url) : std::optional<QUrl>();
    if (!base) {
        //: Shown beside the menu of Home Assistant's cameras while the Address field above is
        //: empty.
        setMessage(tr("Enter the address first"));
        return;
    }
    const QString token = token_();
    if (token.isEmpty()) {
        //: Shown beside the menu of Home Assistant's cameras while the Token field above is empty.
        setMessage(tr("Paste the token first"));
        return;
    }
    //: Shown beside the menu of Home Assistant's cameras while Varno asks Home Assistant for them.
    setMessage(tr("Loading…"));
    auto trust = std::make_shared<CertificateTrust>(camera->certificateSHA256);
    loads_.push_back(HomeAssistant::states(
        *base, token,
        [this, trust](HomeAssistant::Result<QJsonArray> result) {
            if (!result.ok()) {
                setMessage(result.error().errorDescription());
                if (const std::optional<QSslCertificate> refused = trust->takeRefused())
                    Q_EMIT certificateRefused(*refused);
                return;
            }
            cameras_ = HomeAssistant::camerasIn(result.value());
            Q_EMIT statesLoaded(result.value());
            //: Shown beside the menu of Home Assistant's cameras when Home Assistant has none.
            setMessage(cameras_.isEmpty() ? tr("No cameras found") : QString());
            addAll_->setEnabled(!cameras_.isEmpty());
            rebuild();
        },
        trust));
}

void HomeAssistantPicker::addAll()
{
    const std::optional<CameraSource> camera = findCamera(store_, camera_);
    if (!camera)
        return;
    const std::optional<QUrl> base = HomeAssistant::baseURL(camera->url);
    const auto shown = [&](const QString& entity) {
        for (const CameraSource& source : store_.sources()) {
            if (source.kind == camera->kind && source.entity == entity &&
                HomeAssistant::baseURL(source.url) == base)
                return true;
        }
        return false;
    };
    const QString token = token_().trimmed();
    for (const HomeAssistant::CameraEntry& entry : cameras_) {
        if (shown(entry.id))
            continue;
        // Of the kind of the camera whose server was asked.
        const QUuid id = store_.add(camera->kind);
        std::optional<CameraSource> added = findCamera(store_, id);
        if (!added)
            continue;
        added->name = entry.name;
        added->url = camera->url;
        added->entity = entry.id;
        store_.setSource(*added);
        if (!token.isEmpty())
            Keychain::store(token, canonicalUuid(id), &store_);
    }
}

QString HomeAssistantPicker::message() const
{
    return message_->isVisible() || !message_->text().isEmpty() ? message_->text() : QString();
}

void HomeAssistantPicker::setMessage(const QString& message)
{
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
}

void HomeAssistantPicker::rebuild()
{
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    //: First entry of the menu of Home Assistant's cameras, before one is chosen.
    picker_->addItem(tr("Choose…"), QString());
    bool listed = false;
    for (const HomeAssistant::CameraEntry& entry : cameras_) {
        picker_->addItem(entry.name, entry.id);
        listed = listed || (entity_ && entry.id == *entity_);
    }
    if (entity_ && !entity_->isEmpty() && !listed)
        picker_->addItem(*entity_, *entity_);
    picker_->setCurrentIndex(std::max(0, picker_->findData(entity_.value_or(QString()))));
}

void HomeAssistantPicker::chooseEntity(const QString& entity)
{
    std::optional<CameraSource> camera = findCamera(store_, camera_);
    if (!camera)
        return;
    // "Choose…" stores the empty text, not an absent entity.
    camera->entity = entity;
    entity_ = entity;
    store_.setSource(*camera);
}
