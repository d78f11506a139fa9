#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGTERM and SIGINT into QCoreApplication::quit(). The handler only writes one byte into
// a socket pair; the event loop reads it and quits, so nothing unsafe runs inside the handler.
// One instance per process, made and destroyed on the main thread after the QCoreApplication.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // False when the socket pair or the handlers could not be set up.
    bool isActive() const { return notifier_ != nullptr; }

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};
