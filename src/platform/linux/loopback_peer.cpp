#include "platform/loopback_peer.h"

#include <QFile>
#include <QtEndian>

#include <unistd.h>

namespace {

// An address and port as /proc/net/tcp writes them: the address's four bytes in network order
// printed as one number of the machine's order, then the port.
QByteArray procEndpoint(const QHostAddress& address, quint16 port)
{
    bool ipv4 = false;
    const quint32 host = address.toIPv4Address(&ipv4);
    if (!ipv4)
        return {};
    return QByteArray::number(qToBigEndian(host), 16).toUpper().rightJustified(8, '0') + ':' +
           QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

} // namespace

bool loopbackPeerIsOwnUser(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local,
                           quint16 localPort)
{
    const QByteArray peerEnd = procEndpoint(peer, peerPort);
    const QByteArray localEnd = procEndpoint(local, localPort);
    if (peerEnd.isEmpty() || localEnd.isEmpty())
        return false;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The peer's socket is the row whose own end is the peer and whose remote end is us; its
    // owner is the user who made it. Columns: sl local remote st queues tr retrnsmt uid ...
    table.readLine(); // the heading
    while (!table.atEnd()) {
        const QList<QByteArray> columns = table.readLine().simplified().split(' ');
        if (columns.size() < 8 || columns.at(1) != peerEnd || columns.at(2) != localEnd)
            continue;
        bool number = false;
        const uint owner = columns.at(7).toUInt(&number);
        return number && owner == ::getuid();
    }
    return false;
}
