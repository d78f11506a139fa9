#pragma once

#include <QList>
#include <QString>

#include <functional>

// The capture devices a "device" camera can be bound to, as the settings window lists them. GUI
// thread only.
struct VideoInput
{
    QString uniqueID;      // what a camera stores as its deviceID
    QString localizedName; // what the user sees
    bool operator==(const VideoInput&) const = default;
};

// Asked afresh at every call, so a camera plugged in meanwhile shows up at the next refresh.
using VideoInputLister = std::function<QList<VideoInput>()>;

// The system's devices (Qt Multimedia), in the order the system reports them.
QList<VideoInput> systemVideoInputs();
