#pragma once

#include "base/delay.h"
#include "onvif/discovery.h"
#include "sources/camera_source.h"

#include <QDialog>
#include <QList>

#include <memory>

class OnvifCameraSetup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class SourceStore;

// "Cameras on This Network": searches the network for ONVIF cameras as soon as it is shown, lists
// one row per device, and adds the chosen one (or the one at a typed address) as an ffmpeg camera
// with the user name and password typed here. Nothing is sent to an address a probe answer named
// until the user picks that row and presses "Add Camera". Failures stay in the status line.
// GUI thread only.
class CamerasOnNetworkDialog : public QDialog
{
    Q_OBJECT

public:
    // `delays` is the clock of the search and of the camera's answers.
    CamerasOnNetworkDialog(SourceStore& store, DelayFactory delays = realDelays(),
                           QWidget* parent = nullptr);
    ~CamerasOnNetworkDialog() override;

    // "Front Door — PC-1 (192.168.1.64)"; "Front Door — PC-1 (camera at 10.0.0.9, answered from
    // 192.168.1.20)" when the device service is not on the host that answered.
    static QString rowText(const DiscoveredDevice& device);

    void search();

    QTreeWidget* list() const { return list_; }
    QLabel* status() const { return status_; }
    QPushButton* searchAgainButton() const { return searchAgain_; }
    QLineEdit* addressField() const { return address_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* addButton() const { return add_; }

Q_SIGNALS:
    // A camera to add to the list (no id yet); the dialog closes unless `otherHost`, where it
    // says that the stream's password must be added by hand.
    void cameraFound(const CameraSource& camera);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addFound(const DiscoveredDevice& device);
    // "Added" beside the rows whose device a stored camera uses, as the camera list changes.
    void markAdded();
    void searchEnded();
    void refreshAddButton();
    void addCamera();
    bool isAdded(const QUrl& device) const;

    SourceStore& store_;
    DelayFactory delays_;
    OnvifDiscovery discovery_;
    QList<DiscoveredDevice> devices_;
    std::unique_ptr<OnvifCameraSetup> setup_;
    bool searchedOnce_ = false;
    QTreeWidget* list_;
    QLabel* status_;
    QPushButton* searchAgain_;
    QLineEdit* address_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* add_;
};
