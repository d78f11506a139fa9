#pragma once

#include "onvif/ptz_control.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

// The small pad of pan, tilt and zoom buttons over the lower right corner of the single view's
// picture, with a "Presets" menu when the camera has presets. Holding a button moves the camera;
// letting go stops it. GUI thread only.
class PtzPad : public QWidget
{
    Q_OBJECT

public:
    explicit PtzPad(PtzControl* control, QWidget* parent = nullptr);

    QToolButton* button(PtzControl::Direction direction) const;
    QToolButton* presetsButton() const { return presets_; }

private:
    void refreshPresets();

    QPointer<PtzControl> control_;
    QList<std::pair<PtzControl::Direction, QToolButton*>> buttons_;
    QToolButton* presets_;
};
