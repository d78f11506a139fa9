#pragma once

#include <QObject>

#include <memory>

// Turns the signals that ask a process to end (SIGTERM, SIGINT, SIGHUP) into an ordinary quit of
// the event loop, so streams stop and exit hooks run as for the menu's quit.
//
// Main thread; at most one at a time in a process. Signals arriving before it exists, or after it
// is gone, have their default effect.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QuitOnSignal() override = default;

    // False when the signals could not be caught; they then end the process at once.
    virtual bool isActive() const = 0;
};

std::unique_ptr<QuitOnSignal> makeQuitOnSignal(QObject* parent = nullptr);
