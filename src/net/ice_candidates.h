#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What two WebRTC peers exchange to find a way to each other, in the form browsers and Home
// Assistant's WebSocket interface use (RTCIceServer, RTCIceCandidateInit).
namespace Ice {

// A STUN or TURN server the peer may use ("stun:host:port", "turn:host:port?transport=udp").
struct Server
{
    QStringList urls;
    QString username;
    QString credential;
    bool operator==(const Server&) const = default;
};

// One candidate address: its SDP line ("candidate:…") and the m-line it belongs to, by index or
// by media id (either may be missing).
struct Candidate
{
    QString candidate;
    std::optional<int> mLineIndex;
    QString mid;
    bool operator==(const Candidate&) const = default;
};

} // namespace Ice
