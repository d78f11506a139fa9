#pragma once

#include "settings/video_inputs.h"
#include "sources/camera_source.h"

#include <QList>
#include <QString>

// The second line of a camera's sidebar row: the Home Assistant entity's name part, the device's
// name ("Default camera", "Not connected"), or the address's host and port (the kind's title when
// the address has no host). `devices` are the connected capture devices. Pure.
QString subtitle(const CameraSource& source, const QList<VideoInput>& devices);
