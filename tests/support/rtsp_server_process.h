#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

// A real RTSP server on a free loopback port (GStreamer's RTSP server library, run by
// rtsp_server.py), serving an H.264 file from its start to every client. Stopped with the object.
class RtspServerProcess
{
public:
    RtspServerProcess() = default;
    ~RtspServerProcess();
    RtspServerProcess(const RtspServerProcess&) = delete;
    RtspServerProcess& operator=(const RtspServerProcess&) = delete;

    // Encodes a test pattern of `seconds` into an H.264 MP4 file at `path` with the real ffmpeg.
    static bool makeClip(const QString& path, QSize size, int fps, int seconds);

    // Serves `media`; with a user, only to clients that give that user and password (Basic).
    bool start(const QString& media, const std::optional<QString>& user = std::nullopt,
               const QString& password = {});

    // rtsp://127.0.0.1:<port>/cam, without credentials.
    QUrl address() const { return address_; }

private:
    QProcess process_;
    QUrl address_;
};
