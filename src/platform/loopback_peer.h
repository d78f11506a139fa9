#pragma once

#include <QHostAddress>

// Whether the other end of an accepted IPv4 loopback TCP connection is a socket of this process's
// own user. `peer` and `peerPort` are the connection's remote end as the server sees it, `local`
// and `localPort` its own. False when it cannot be told. Any thread; it reads the system's table
// of connections, so call it once per connection.
bool loopbackPeerIsOwnUser(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local,
                           quint16 localPort);
