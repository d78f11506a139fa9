#pragma once

#include "homeassistant/home_assistant.h"

#include <QJsonArray>
#include <QList>
#include <QSslCertificate>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class SourceStore;

// The "Camera" row of a Home Assistant camera: a one-line message, the picker of the server's
// cameras ("Choose…", the loaded cameras, and the stored entity while it is not among them), the
// button that loads the list, and "Add All Cameras", which adds a camera for every entity of the
// list that no camera shows yet.
//
// Loads run side by side: each reports when it finishes, the last to finish has the last word.
// A load still running when the row goes away ends without a report. Loads follow the
// certificate the camera trusts. GUI thread only.
class HomeAssistantPicker : public QWidget
{
    Q_OBJECT

public:
    // `token` gives the token field's text as typed.
    HomeAssistantPicker(SourceStore& store, const QUuid& camera, std::function<QString()> token,
                        QWidget* parent = nullptr);
    ~HomeAssistantPicker() override;

    // Follows the camera's stored entity.
    void setEntity(const std::optional<QString>& entity);
    // Loads the server's camera list with the camera's address and the token as typed.
    void load();
    // Adds one Home Assistant camera per loaded entity that no camera of the store shows: the
    // same address, the entity's name, and this token stored for it.
    void addAll();

    const QList<HomeAssistant::CameraEntry>& cameras() const { return cameras_; }
    QString message() const;
    QComboBox* picker() const { return picker_; }
    QToolButton* loadButton() const { return load_; }
    QPushButton* addAllButton() const { return addAll_; }

Q_SIGNALS:
    // A load failed because nobody vouches for the server's certificate: the one it presented.
    void certificateRefused(const QSslCertificate& certificate);
    // A load brought the server's state list, which the camera's page reads more from.
    void statesLoaded(const QJsonArray& states);

private:
    void setMessage(const QString& message);
    void rebuild();
    void chooseEntity(const QString& entity);

    SourceStore& store_;
    QUuid camera_;
    std::function<QString()> token_;
    std::optional<QString> entity_;
    QList<HomeAssistant::CameraEntry> cameras_;
    std::vector<HomeAssistant::Pending> loads_;
    QLabel* message_;
    QComboBox* picker_;
    QToolButton* load_;
    QPushButton* addAll_;
};
