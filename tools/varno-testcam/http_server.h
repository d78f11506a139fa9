#pragma once

#include "switches.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class ChannelPool;

// Accepts connections and gives each its own HttpSession. GUI thread only.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    // `pool` and `faults` outlive the server.
    HttpServer(ChannelPool& pool, const FaultSwitches& faults, bool verbose,
               QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const { return server_.errorString(); }
    QHostAddress address() const { return server_.serverAddress(); }
    quint16 port() const { return server_.serverPort(); }

private:
    void accept();

    QTcpServer server_;
    ChannelPool& pool_;
    const FaultSwitches& faults_;
    bool verbose_;
};
