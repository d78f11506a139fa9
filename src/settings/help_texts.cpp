#include "settings/help_texts.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SourceEditor", text);
}

// The kind's own lines, with example addresses.
QString connectionHelp(SourceKind kind)
{
    // Addresses are not translated: they go in as arguments.
    switch (kind) {
    case SourceKind::device:
        return tr("Built-in or USB camera. A phone used as a webcam shows up here too. "
                  "\"Default\" uses the camera the system picks.");
    case SourceKind::mjpeg:
        return tr("Fluidd / Mainsail (crowsnest): %1\ngo2rtc: %2\nAndroid IP Webcam: %3\n"
                  "For Home Assistant cameras, the \"Home Assistant camera\" type is smoother.")
            .arg(QStringLiteral("http://printer.local/webcam/?action=stream"),
                 QStringLiteral("http://server.local:1984/api/stream.mjpeg?src=camera"),
                 QStringLiteral("http://phone.local:8080/video"));
    case SourceKind::snapshot:
        return tr("Fluidd / Mainsail: %1\nHome Assistant: %2 (needs a token)")
            .arg(QStringLiteral("http://printer.local/webcam/?action=snapshot"),
                 QStringLiteral(
                     "http://homeassistant.local:8123/api/camera_proxy/camera.living_room"));
    case SourceKind::player:
        return tr("An HLS (.m3u8) or MP4 address, e.g. go2rtc: %1")
            .arg(QStringLiteral("http://server.local:1984/api/stream.m3u8?src=camera"));
    case SourceKind::homeassistant:
        return tr("Address: %1. Token: your HA profile › Security › Long-lived access tokens. The "
                  "picture comes from HA's live (HLS) stream and falls back to MJPEG. Any camera "
                  "in HA works, Xiaomi included.")
            .arg(QStringLiteral("http://homeassistant.local:8123"));
    case SourceKind::ffmpeg:
        return tr("Addresses like %1. Decoded with ffmpeg, at 15 fps and at most 1280 px wide.")
            .arg(QStringLiteral("rtsp://user:password@192.168.1.20:554/stream1"));
    }
    return {};
}

} // namespace

QString helpText(SourceKind kind)
{
    if (!takesGridAddress(kind))
        return connectionHelp(kind);
    return connectionHelp(kind) + u'\n' +
           tr("Grid address: a smaller stream of the same camera (a sub-stream), if it has one. "
              "The grid shows it; the large view keeps the Address.");
}

QString addressPlaceholder(SourceKind kind)
{
    switch (kind) {
    case SourceKind::homeassistant:
        return QStringLiteral("http://homeassistant.local:8123");
    case SourceKind::ffmpeg:
        return QStringLiteral("rtsp://…");
    case SourceKind::device:
    case SourceKind::mjpeg:
    case SourceKind::snapshot:
    case SourceKind::player:
        break;
    }
    return QStringLiteral("http://…");
}
