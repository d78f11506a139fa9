#pragma once

#include "sources/camera_source.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Opens a camera's live picture large in the desktop's default browser. Only http and https
// addresses are ever handed over, without the user name and password written in a camera's
// address; anything else (or no address at all) beeps. Home Assistant cameras open their MJPEG
// proxy address.
//
// GUI thread only. Several opens may be in flight; each opens its own address when ready, and
// all of them end with the Browser object.
class Browser : public QObject
{
    Q_OBJECT

public:
    // Hands an address to the desktop; false when it could not.
    using Opener = std::function<bool(const QUrl&)>;
    using Beeper = std::function<void()>;
    using UrlCallback = std::function<void(std::optional<QUrl>)>;

    // The opener defaults to QDesktopServices::openUrl. The core links no widgets, so the
    // application passes QApplication::beep as `beep` (the default is silent).
    explicit Browser(QObject* parent = nullptr, Opener opener = {}, Beeper beep = {});
    ~Browser() override;

    // Whether the camera can be opened at all; cheap, no network, no keychain.
    static bool canOpen(const CameraSource& source);

    // Resolves the address that shows the camera; `done` runs later on the GUI thread, with
    // none when there is no address.
    void url(const CameraSource& source, UrlCallback done);

    // Resolves the address and opens it, or beeps. Returns at once.
    void open(const CameraSource& source);

private:
    class Resolution;

    Opener opener_;
    Beeper beep_;
    std::vector<std::unique_ptr<Resolution>> pending_;
};
