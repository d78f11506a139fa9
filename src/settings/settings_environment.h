#pragma once

#include "base/delay.h"
#include "platform/login_item.h"
#include "settings/video_inputs.h"
#include "sources/preferences.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AlertCenter;
class QObject;
class QWidget;
class SourceStore;
class StreamController;

// What the settings window works with, in one place so that tests can replace the system's parts
// (devices, ffmpeg, open at login, the confirmation dialog, the clock of the preview's pause).
// Every member has a working default except the store. GUI thread only.
struct SettingsEnvironment
{
    SourceStore* store = nullptr;
    // "popoverWidth" lives here.
    Preferences preferences;
    // The preview's controller, made with the header as parent; a plain controller when empty.
    std::function<StreamController*(QObject* parent)> makeController;
    // The clock of the preview's pause after an edit.
    DelayFactory delays = realDelays();
    // The clock of the pause after typing before the token goes to the keyring (the store's
    // list has its own).
    DelayFactory typingDelays = realDelays();
    // The clock of the network search and of ONVIF cameras' answers.
    DelayFactory onvifDelays = realDelays();
    VideoInputLister videoInputs = systemVideoInputs;
    std::function<std::optional<QString>()> ffmpegPath;
    std::function<std::unique_ptr<LoginItem>()> loginItem = makeLoginItem;
    // What listens for the cameras' alerts, for the editors' Alerts sections; none: nothing does.
    AlertCenter* alerts = nullptr;
    // Asks before a camera is deleted from its editor; true deletes it.
    std::function<bool(QWidget* parent, const QString& title, const QString& message)>
        confirmDelete;
};
