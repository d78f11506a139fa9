#pragma once

#include <QString>

class QNetworkReply;

// The sentence for a failed transfer: Qt's own description, except for its transfer time-out,
// which QNetworkReply reports as a cancellation ("Operation canceled"). Callers that cancel
// replies themselves must never ask about those. A handshake refused because the camera presented
// another certificate than the trusted one says so. Any thread that owns the reply.
QString transferErrorDescription(const QNetworkReply& reply);

// Qt's own words for a network time-out, also where Qt gives none (an idle WebSocket).
QString timedOutDescription();
