/*
 * Listens for TCP connections and hands each socket to a new HttpSession, which answers it.
 */
#include "http_server.h"

#include "http_session.h"

HttpServer::HttpServer(ChannelPool& pool, const FaultSwitches& faults, bool verbose,
                       QObject* parent)
    : QObject(parent), pool_(pool), faults_(faults), verbose_(verbose)
{
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return server_.listen(address, port);
}

void HttpServer::accept()
{
    // One signal may stand for several waiting connections, so the loop takes them all.
    while (QTcpSocket* socket = server_.nextPendingConnection())
        new HttpSession(socket, pool_, faults_, verbose_, this);
}
