#pragma once

#include <QByteArray>

#include <optional>

// What a player asks of the loopback relay in one request head: "GET /<secret>/<origin
// index>/<path and query> HTTP/1.1" and the few fields the relay reads. Pure; any thread.
struct RelayRequest
{
    QByteArray method;
    QByteArray secret;       // the stream's path
    int originIndex = -1;    // -1 when the target names no stream's address (answered 404)
    QByteArray pathAndQuery; // from the slash after the origin index on
    QByteArray range;        // the Range field, empty when none
    bool keepAlive = true;
};

// The request a head (everything up to and including its blank line) asks for; none when the
// head is no request the relay answers (the connection is then closed).
std::optional<RelayRequest> readRelayRequest(const QByteArray& head);
