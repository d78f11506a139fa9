#pragma once

#include <QObject>

#include <memory>

// Moments when cameras that dropped are likely to answer again: the network came back, or the
// computer woke from sleep. Where the system tells neither, nothing is ever emitted.
// GUI thread; the signal is emitted there.
class ConnectivityEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void cameBack();
};

std::unique_ptr<ConnectivityEvents> makeConnectivityEvents(QObject* parent = nullptr);
