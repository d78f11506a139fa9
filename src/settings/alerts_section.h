#pragma once

#include "homeassistant/entity_watch.h"
#include "settings/form_section.h"
#include "sources/camera_source.h"

#include <QUuid>

#include <QJsonArray>

#include <optional>

class AlertCenter;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class SourceStore;

// The "Alerts" section of a camera's page: the checkable list "Alert when", whose items follow the
// kind (a Home Assistant camera: the server's entities that can alert, those of the camera first,
// from the state list the page's camera picker loads;
// a camera added from the network: "Motion (from the camera)"; any other: none, and a line that
// says which cameras can alert), "Show the camera at once", and a line that says why the chosen
// sources cannot be listened to. Checking writes the camera's "alerts" straight into the store.
//
// GUI thread only.
class AlertsSection : public FormSection
{
    Q_OBJECT

public:
    // `alerts` may be null (nothing listens then).
    AlertsSection(SourceStore& store, const QUuid& camera, AlertCenter* alerts,
                  QWidget* parent = nullptr);
    ~AlertsSection() override;

    // Follows the camera as stored: the items of its kind, what is checked.
    void refresh();
    // The Home Assistant server's state list, as the camera picker loaded it.
    void setStates(const QJsonArray& states);

    QListWidget* list() const { return list_; }
    QCheckBox* showSwitch() const { return show_; }
    // "Alerts need …" for kinds without alerts, or why nothing listens.
    QLabel* message() const { return message_; }
    const QList<HomeAssistant::AlertEntity>& entities() const { return entities_; }

private:
    void rebuild(const CameraSource& camera);
    void itemChanged(QListWidgetItem* item);
    void showListening();
    std::optional<CameraSource> current() const;

    SourceStore& store_;
    QUuid camera_;
    AlertCenter* alerts_;

    QListWidget* list_;
    QCheckBox* show_;
    QLabel* message_;

    QJsonArray states_;                          // as the server last listed them
    QList<HomeAssistant::AlertEntity> entities_; // of those, in the order of the camera entity:
    std::optional<QString> entitiesFor_;         // this one
    // What the list was built for, so that it is built again only when that changes.
    struct Built
    {
        SourceKind kind;
        bool onvif;
        bool operator==(const Built&) const = default;
    };
    std::optional<Built> built_;
    bool building_ = false;
};
