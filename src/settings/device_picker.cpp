#include "settings/device_picker.h"

#include "widgets/symbols.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

DevicePicker::DevicePicker(VideoInputLister videoInputs, QWidget* parent)
    : QWidget(parent), videoInputs_(std::move(videoInputs)), picker_(new QComboBox),
      refresh_(new QToolButton)
{
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    //: What a screen reader calls the menu of this computer's cameras, on a local camera's page in
    //: the settings.
    picker_->setAccessibleName(tr("Camera"));
    refresh_->setAutoRaise(true);
    refresh_->setIcon(
        Symbols::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
    //: Tool tip of the round-arrow button beside the menu of this computer's cameras.
    refresh_->setToolTip(tr("Refresh the camera list"));
    //: What a screen reader calls the round-arrow button beside the menu of this computer's
    //: cameras.
    refresh_->setAccessibleName(tr("Refresh the camera list"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(picker_);
    layout->addWidget(refresh_);
    layout->addStretch();

    connect(picker_, &QComboBox::activated, this,
            [this](int index) { Q_EMIT deviceChosen(picker_->itemData(index).toString()); });
    connect(refresh_, &QToolButton::clicked, this, &DevicePicker::refreshDevices);
    rebuild();
}

void DevicePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshDevices();
}

void DevicePicker::setDeviceID(const QString& deviceID)
{
    if (deviceID == deviceID_ && picker_->count() > 0)
        return;
    deviceID_ = deviceID;
    rebuild();
}

void DevicePicker::refreshDevices()
{
    devices_ = videoInputs_ ? videoInputs_() : QList<VideoInput>();
    rebuild();
}

void DevicePicker::rebuild()
{
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    //: First entry of the menu of this computer's cameras: whichever camera the system picks.
    picker_->addItem(tr("Default"), QString());
    if (!devices_.isEmpty())
        picker_->insertSeparator(picker_->count());
    bool found = deviceID_.isEmpty();
    for (const VideoInput& device : devices_) {
        picker_->addItem(device.localizedName, device.uniqueID);
        found = found || device.uniqueID == deviceID_;
    }
    if (!found)
        //: Entry of the menu of this computer's cameras for the chosen camera while it is
        //: unplugged.
        picker_->addItem(tr("Not connected"), deviceID_);
    picker_->setCurrentIndex(picker_->findData(deviceID_));
}
