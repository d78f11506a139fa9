#pragma once

// The message ids of "our" probes: the seed capture probes the fake camera with them, and the
// discovery target reads every datagram as an answer to them.

#include <QSet>
#include <QString>

namespace fuzz {

inline QSet<QString> probeIds()
{
    return {QStringLiteral("urn:uuid:5eed0000-0000-4000-8000-000000000001"),
            QStringLiteral("urn:uuid:5eed0000-0000-4000-8000-000000000002")};
}

} // namespace fuzz
