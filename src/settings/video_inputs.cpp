#include "settings/video_inputs.h"

#include <QCameraDevice>
#include <QMediaDevices>

QList<VideoInput> systemVideoInputs()
{
    QList<VideoInput> inputs;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        inputs.append({QString::fromUtf8(device.id()), device.description()});
    return inputs;
}
