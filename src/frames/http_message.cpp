#include "frames/http_message.h"

QString httpMessage(int status)
{
    const QString code = QString::number(status);
    switch (status) {
    case 401:
    case 403:
        return QStringLiteral("Not authorized (HTTP ") + code +
               QStringLiteral("). A token or username/password is needed.");
    case 404:
        return QStringLiteral("Address not found (HTTP 404).");
    case 502:
    case 503:
    case 504:
        return QStringLiteral("The server is up but cannot reach the camera (HTTP ") + code +
               QStringLiteral("). Its camera service may have stopped.");
    default:
        return QStringLiteral("The server returned an error (HTTP ") + code + QStringLiteral(").");
    }
}
