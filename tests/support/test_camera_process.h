#pragma once

#include <QProcess>
#include <QStringList>
#include <QUrl>

// A running varno-testcam on a free loopback port, stopped with the object.
class TestCameraProcess
{
public:
    TestCameraProcess() = default;
    ~TestCameraProcess();
    TestCameraProcess(const TestCameraProcess&) = delete;
    TestCameraProcess& operator=(const TestCameraProcess&) = delete;

    // Starts the camera with extra command-line switches; false when it did not come up.
    bool start(const QStringList& arguments = {});

    // A paused camera accepts connections (the system does that for it) but answers nothing
    // until it is resumed: a stream to it stays connecting.
    void setPaused(bool paused);

    // "/stream.mjpeg" or "/snapshot.jpg" with an optional query, e.g. "close-after=3".
    QUrl stream(const QString& query = {}) const;
    QUrl snapshot(const QString& query = {}) const;

private:
    QProcess process_;
    QUrl stream_;
    QUrl snapshot_;
    bool paused_ = false;
};
