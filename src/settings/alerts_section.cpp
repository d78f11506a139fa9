#include "settings/alerts_section.h"

#include "alerts/alert_center.h"
#include "sources/source_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int entityRole = Qt::UserRole;
constexpr int cameraMotionRole = Qt::UserRole + 1;

const QColor red(255, 59, 48);

} // namespace

AlertsSection::AlertsSection(SourceStore& store, const QUuid& camera, AlertCenter* alerts,
                             QWidget* parent)
    //: Heading of the section on a camera's page in the settings that sets up notifications.
    : FormSection(tr("Alerts"), parent), store_(store), camera_(camera), alerts_(alerts),
      list_(new QListWidget),
      //: Check box in the Alerts section of a camera's page in the settings: an alert also
      //: opens the popup on that camera.
      show_(new QCheckBox(tr("Show the camera at once"))), message_(new QLabel)
{
    //: Label over the list of sensors and events in the Alerts section of a camera's page in the
    //: settings; each row is checked to send a notification.
    auto* heading = new QLabel(tr("Alert when"));
    heading->setBuddy(list_);
    body()->addWidget(heading);
    //: What a screen reader calls the list of sensors and events in the Alerts section.
    list_->setAccessibleName(tr("Alert when"));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMaximumHeight(list_->fontMetrics().height() * 8);
    body()->addWidget(list_);
    //: What a screen reader calls the check box that opens the popup on an alert.
    show_->setAccessibleName(tr("Show the camera at once"));
    body()->addWidget(show_);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body()->addWidget(message_);

    connect(list_, &QListWidget::itemChanged, this, &AlertsSection::itemChanged);
    connect(show_, &QCheckBox::toggled, this, [this](bool on) {
        std::optional<CameraSource> camera = current();
        if (!camera || building_)
            return;
        CameraAlerts alerts = camera->alerts.value_or(CameraAlerts{});
        alerts.show = on;
        camera->alerts = alerts;
        store_.setSource(*camera);
    });
    connect(&store_, &SourceStore::sourcesChanged, this, &AlertsSection::refresh);
    if (alerts_)
        connect(alerts_, &AlertCenter::listeningChanged, this, &AlertsSection::showListening);
    refresh();
}

AlertsSection::~AlertsSection() = default;

std::optional<CameraSource> AlertsSection::current() const
{
    for (const CameraSource& camera : store_.sources()) {
        if (camera.id == camera_)
            return camera;
    }
    return std::nullopt;
}

void AlertsSection::setStates(const QJsonArray& states)
{
    states_ = states;
    entitiesFor_.reset();
    refresh();
}

void AlertsSection::refresh()
{
    const std::optional<CameraSource> camera = current();
    if (!camera)
        return;
    // Another camera entity puts other entities first.
    const QString cameraEntity = camera->entity.value_or(QString());
    if (entitiesFor_ != cameraEntity) {
        entities_ = HomeAssistant::alertEntities(states_, cameraEntity);
        entitiesFor_ = cameraEntity;
        built_.reset();
    }
    const CameraAlerts alerts = camera->alerts.value_or(CameraAlerts{});
    const Built wanted{camera->kind, camera->onvifInUse() != nullptr};
    QStringList listed;
    for (int row = 0; row < list_->count(); ++row)
        listed.append(list_->item(row)->data(entityRole).toString());
    if (built_ != wanted || std::any_of(alerts.entities.cbegin(), alerts.entities.cend(),
                                        [&](const QString& id) { return !listed.contains(id); }))
        rebuild(*camera);
    building_ = true;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const bool checked = item->data(cameraMotionRole).toBool()
                                 ? alerts.onvif
                                 : alerts.entities.contains(item->data(entityRole).toString());
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    show_->setChecked(alerts.show);
    building_ = false;
    showListening();
}

void AlertsSection::rebuild(const CameraSource& camera)
{
    const CameraAlerts alerts = camera.alerts.value_or(CameraAlerts{});
    built_ = Built{camera.kind, camera.onvifInUse() != nullptr};
    building_ = true;
    list_->clear();
    if (camera.kind == SourceKind::homeassistant) {
        QStringList listed;
        for (const HomeAssistant::AlertEntity& entity : std::as_const(entities_)) {
            auto* item = new QListWidgetItem(entity.name, list_);
            item->setData(entityRole, entity.id);
            item->setToolTip(entity.id);
            listed.append(entity.id);
        }
        // A chosen entity the server no longer lists stays, so that it can be unchecked.
        for (const QString& id : alerts.entities) {
            if (listed.contains(id))
                continue;
            auto* item = new QListWidgetItem(id, list_);
            item->setData(entityRole, id);
        }
    } else if (camera.onvifInUse()) {
        //: Row of the Alerts section's list for a camera added from the network: the camera's own
        //: motion detection.
        auto* item = new QListWidgetItem(tr("Motion (from the camera)"), list_);
        item->setData(cameraMotionRole, true);
    }
    for (int row = 0; row < list_->count(); ++row) {
        list_->item(row)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        list_->item(row)->setCheckState(Qt::Unchecked); // refresh() checks what is chosen
    }
    const bool takesAlerts = camera.kind == SourceKind::homeassistant || camera.onvifInUse();
    list_->setVisible(takesAlerts);
    show_->setVisible(takesAlerts);
    building_ = false;
}

void AlertsSection::itemChanged(QListWidgetItem* item)
{
    std::optional<CameraSource> camera = current();
    if (!camera || building_)
        return;
    CameraAlerts alerts = camera->alerts.value_or(CameraAlerts{});
    const bool checked = item->checkState() == Qt::Checked;
    if (item->data(cameraMotionRole).toBool()) {
        alerts.onvif = checked;
    } else {
        const QString entity = item->data(entityRole).toString();
        alerts.entities.removeAll(entity);
        if (checked)
            alerts.entities.append(entity);
    }
    camera->alerts = alerts;
    store_.setSource(*camera);
}

void AlertsSection::showListening()
{
    const std::optional<CameraSource> camera = current();
    if (!camera)
        return;
    const AlertCenter::Listening listening =
        alerts_ ? alerts_->listening(camera_) : AlertCenter::Listening{};
    building_ = true;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const QString id = item->data(entityRole).toString();
        if (id.isEmpty())
            continue;
        const auto entity = std::find_if(entities_.cbegin(), entities_.cend(),
                                         [&](const auto& e) { return e.id == id; });
        const QString name = entity == entities_.cend() ? id : entity->name;
        const bool missing = listening.missingEntities.contains(id) ||
                             (!entities_.isEmpty() && entity == entities_.cend());
        //: Row of the Alerts section's list for a Home Assistant sensor that the server no longer
        //: has. %1: the sensor's name.
        item->setText(missing ? tr("%1 (not on the server)").arg(name) : name);
    }
    building_ = false;

    QString text;
    bool failure = false;
    if (camera->kind != SourceKind::homeassistant && !camera->onvifInUse()) {
        //: Note under the Alerts section for a camera that cannot send alerts.
        text = tr("Alerts need a Home Assistant camera or a camera added from the network.");
    } else if (listening.failure) {
        text = *listening.failure;
        failure = true;
    }
    QPalette palette = message_->palette();
    const QColor colour = failure ? red : palette.color(QPalette::PlaceholderText);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    message_->setPalette(palette);
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}
