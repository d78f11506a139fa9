#pragma once

#include "settings/video_inputs.h"

#include <QWidget>

class QComboBox;
class QToolButton;

// The "Camera" row of a device camera: "Default" (the system's choice), the connected devices,
// and "Not connected" for a chosen device that is unplugged, so the choice stays and says why;
// beside it a button that looks the devices up again. The devices are looked up each time the row
// shows, not before: the lookup loads the system's media stack. GUI thread only.
class DevicePicker : public QWidget
{
    Q_OBJECT

public:
    explicit DevicePicker(VideoInputLister videoInputs, QWidget* parent = nullptr);

    // The camera's deviceID (empty: the default device).
    void setDeviceID(const QString& deviceID);
    void refreshDevices();

    QComboBox* picker() const { return picker_; }
    QToolButton* refreshButton() const { return refresh_; }

Q_SIGNALS:
    // The user chose a device; empty for "Default".
    void deviceChosen(const QString& deviceID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    VideoInputLister videoInputs_;
    QList<VideoInput> devices_;
    QString deviceID_;
    QComboBox* picker_;
    QToolButton* refresh_;
};
