#pragma once

#include "settings/settings_environment.h"
#include "sources/camera_source.h"

#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

class AlertsSection;
class DevicePicker;
class FormSection;
class HomeAssistantPicker;
class IntervalStepper;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class SourceHeader;
class TokenWriter;

// The page of one camera: the preview header, the connection fields of its kind, the picture
// settings and "Delete Camera…". Every control writes straight into the store's camera; the
// token goes to the keyring (trimmed; cleared deletes it). Text fields count as typing, however
// their text changes (keys, paste, an accessibility tool): the store has the change at once, the
// settings file and the keyring get it once the typing pauses, or at once when a field loses
// focus, the page is hidden (another page, the window closing) or writeTypedChanges() is called.
//
// Made afresh for every camera page, bound to that camera's id for its whole life, so a token
// typed here can never be stored under another camera. GUI thread only.
class SourceEditor : public QWidget
{
    Q_OBJECT

public:
    SourceEditor(const SettingsEnvironment& environment, const QUuid& camera,
                 QWidget* parent = nullptr);
    ~SourceEditor() override;

    QUuid camera() const { return camera_; }
    // Writes what typing left unwritten to the settings file and the keyring now. With a
    // `keyringWait`, runs the event loop until the keyring has answered, at most that long.
    void writeTypedChanges(std::chrono::milliseconds keyringWait = {});

    // Asks, then deletes the camera through deleteConfirmed when the user agrees.
    void askToDelete();
    // The confirmation dialog's title for this camera's current name.
    QString deleteTitle() const;

    SourceHeader* header() const { return header_; }
    QComboBox* typePicker() const { return type_; }
    QLineEdit* addressField() const { return address_; }
    QLineEdit* gridAddressField() const { return gridAddress_; }
    QLineEdit* tokenField() const { return token_; }
    // The red line under the token field when the keyring could not keep it.
    QLabel* tokenError() const { return tokenError_; }
    // The line under the token field while the keyring does not answer.
    QLabel* keyringSilence() const { return keyringSilence_; }
    DevicePicker* devicePicker() const { return devices_; }
    HomeAssistantPicker* homeAssistantPicker() const { return homeAssistant_; }
    QLabel* ffmpegWarning() const { return ffmpegWarning_; }
    QCheckBox* mirrorSwitch() const { return mirror_; }
    QCheckBox* gridSwitch() const { return grid_; }
    IntervalStepper* intervalStepper() const { return interval_; }
    QLabel* helpText() const;
    QPushButton* deleteButton() const { return delete_; }
    AlertsSection* alertsSection() const { return alerts_; }

Q_SIGNALS:
    void deleteConfirmed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeConnectionSection();
    QWidget* makePictureSection();
    QWidget* makeDeleteSection();
    // Writes one change into the store's camera.
    template <typename Change> void edit(Change change);
    // The same, for a change made by typing.
    template <typename Change> void editByTyping(Change change);
    std::optional<CameraSource> current() const;
    void refresh();
    void loadToken();
    void tokenEdited(const QString& text);

    SourceStore& store_;
    QUuid camera_;
    VideoInputLister videoInputs_;
    std::function<std::optional<QString>()> ffmpegPath_;
    std::function<bool(QWidget*, const QString&, const QString&)> confirmDelete_;
    bool tokenTyped_ = false;
    bool tokenFailed_ = false;
    bool keyringSilent_ = false;
    bool settingToken_ = false;
    // Set while refresh() puts the store's values into the fields, which is no edit.
    bool showingCamera_ = false;

    SourceHeader* header_;
    TokenWriter* tokenWriter_;
    FormSection* connection_ = nullptr;
    QFormLayout* fields_ = nullptr;
    QComboBox* type_ = nullptr;
    DevicePicker* devices_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* gridAddress_ = nullptr;
    QLineEdit* token_ = nullptr;
    QLabel* tokenError_ = nullptr;
    QLabel* keyringSilence_ = nullptr;
    HomeAssistantPicker* homeAssistant_ = nullptr;
    QLabel* ffmpegWarning_ = nullptr;
    QCheckBox* mirror_ = nullptr;
    QCheckBox* grid_ = nullptr;
    QWidget* intervalRow_ = nullptr;
    IntervalStepper* interval_ = nullptr;
    QPushButton* delete_ = nullptr;
    AlertsSection* alerts_ = nullptr;
    AlertCenter* alertCenter_ = nullptr;
};
